// FileCopy [--owner-root [--module] [--read-as UID]] [--progress] SOURCE DESTINATION
//
// Copies SOURCE (a file, a link, a FIFO or a folder tree) to exactly the path
// DESTINATION. The new copy is built beside what is there and takes its
// place in one step once complete; what an interrupted earlier run left there
// is cleared first. Without --owner-root, DESTINATION's missing parent
// folders are created and the copy keeps its source's owners. Prints one line
// naming what it copied, or one error line on stderr naming the object and
// the reason. With --progress it also prints, at most every 50 ms, a line
// "FileCopy: progress BYTES" with the bytes of file data copied so far, for
// a caller that shows the copy's progress. The exit status says what kind of
// failure it was (CopyToolStatus.h); 126 and 127 belong to the privileged
// launcher.
//
// It runs with administrator rights on a tree that the user controls, so it
// takes exactly two absolute paths, reads no environment, never follows a
// symbolic link inside SOURCE (links are copied as links) and never reads a
// FIFO, device or socket. With --read-as it reads SOURCE only with that
// user's rights (UserStage.h); with --module it replaces nothing with what is
// not a module, checking the source before and the new copy after it is made.
// It ignores SIGPIPE: a caller that goes away loses the progress lines, and
// the copy still finishes, or fails and removes what it made.
#include "FileCopyTool.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FailureReason.h"
#include "ModuleShape.h"
#include "RootDestination.h"
#include "UserStage.h"
#include "copyengine/CopyFailure.h"
#include "copyengine/CopyToolStatus.h"
#include "copyengine/CopyTypes.h"
#include "copyengine/ObjectCopy.h"
#include "filelib/CFile.h"
#include "filelib/zrPath.h"
#include "filelib/zrmFile.h"
#include "platform/files.h"

namespace {

constexpr int kSuccess = kCopyToolDone;
constexpr int kFailure = kCopyToolFailed;

constexpr const char kUsageLine[] =
    "usage: FileCopy SOURCE DESTINATION, or FileCopy [--owner-root [--module] [--read-as UID]] "
    "[--progress] SOURCE DESTINATION (two absolute paths)\n";

constexpr const char kHelp[] =
    "\n"
    "Copies SOURCE (a file, a link, a FIFO or a folder with everything in it)\n"
    "to exactly the path DESTINATION, replacing what is there only once the\n"
    "copy is complete. Links are copied as links; device nodes and sockets\n"
    "are refused.\n"
    "\n"
    "  --owner-root  for an installation for all users, run as root: every\n"
    "                object made belongs to root:root, with no set-user-ID or\n"
    "                set-group-ID bit and no group or other write bit. Every\n"
    "                folder on the way to DESTINATION must be a real folder\n"
    "                owned by root and writable by neither group nor others;\n"
    "                only DESTINATION's own folder is created (root's, mode\n"
    "                0755) when it is missing, and DESTINATION's last\n"
    "                component must be one plain name. Otherwise the missing\n"
    "                folders on the way are created and owners are kept.\n"
    "  --module      with --owner-root: SOURCE must be a screen-saver module,\n"
    "                a folder (not a link) holding Contents/Info.plist, and\n"
    "                so must the new copy before it replaces anything;\n"
    "                otherwise what is at DESTINATION stays as it was.\n"
    "  --read-as UID with --owner-root: SOURCE is read only with the rights of\n"
    "                user UID (its groups included), reached from \"/\"\n"
    "                without following any link, from a folder UID owns; what\n"
    "                that user may not read is refused. The copy is first\n"
    "                made in a private stage beside DESTINATION, and there\n"
    "                must be room for a second copy of it there.\n"
    "  --progress    also prints \"FileCopy: progress BYTES\" lines (at most\n"
    "                every 50 ms) with the bytes of file data copied so far.\n"
    "  --help        prints this text.\n"
    "\n"
    "Exit status:\n"
    "  0  copied\n"
    "  1  any other failure, or a wrong command line\n"
    "  3  no space left where the copy goes (or a quota reached)\n"
    "  4  refused: the destination or a folder on its way, or a source the\n"
    "     user of --read-as may not read\n"
    "  5  damaged input: the source is missing, a link, FIFO or device where a\n"
    "     file or module belongs, or not a module (--module)\n"
    "A caller that stops reading the output does not stop the copy.\n";

int Usage() {
    std::fputs(kUsageLine, stderr);
    return kFailure;
}

int Fail(const std::string& message, int status = kFailure) {
    std::fprintf(stderr, "FileCopy: %s\n", message.c_str());
    return status;
}

bool IsAbsolutePath(const char* path) {
    return path[0] == '/' && std::strlen(path) <= kPathMaxLen;
}

struct Arguments {
    bool ownerRoot = false;
    bool progress = false;
    bool module = false;
    bool readAs = false;
    uid_t user = 0;
    std::string source;
    std::string destination;  // without trailing "/"
    char folder[kPathBufSize];
    char name[kPathBufSize];
};

// A user id in decimal, as pkexec hands it on.
bool ParseUser(const char* text, uid_t* user) {
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || value >= 0xffffffffUL) {
        return false;
    }
    *user = static_cast<uid_t>(value);
    return true;
}

// false: not a valid command line.
bool ParseArguments(int argc, char** argv, Arguments* args) {
    int first = 1;
    for (; first < argc; ++first) {
        if (std::strcmp(argv[first], "--owner-root") == 0 && !args->ownerRoot) {
            args->ownerRoot = true;
        } else if (std::strcmp(argv[first], "--progress") == 0 && !args->progress) {
            args->progress = true;
        } else if (std::strcmp(argv[first], "--module") == 0 && !args->module) {
            args->module = true;
        } else if (std::strcmp(argv[first], "--read-as") == 0 && !args->readAs &&
                   first + 1 < argc && ParseUser(argv[first + 1], &args->user)) {
            args->readAs = true;
            ++first;
        } else {
            break;
        }
    }
    if ((args->module || args->readAs) && !args->ownerRoot) {
        return false;
    }
    if (argc - first != 2 || !IsAbsolutePath(argv[first]) || !IsAbsolutePath(argv[first + 1])) {
        return false;
    }
    args->source = argv[first];
    args->destination = argv[first + 1];
    while (args->destination.size() > 1 && args->destination.back() == '/') {
        args->destination.pop_back();
    }
    zrSplitPath(args->destination.c_str(), args->folder, args->name);
    return args->ownerRoot || (args->name[0] != '\0' && std::strcmp(args->name, ".") != 0 &&
                               std::strcmp(args->name, "..") != 0);
}

// What SOURCE is, for the messages.
const char* KindOf(const FSRef* source) {
    FSCatalogInfo info{};
    if (FSGetCatalogInfo(source, kCatInfoNodeFlags | kCatInfoFinderInfo | kCatInfoPermissions,
                         &info, nullptr, nullptr, nullptr) != kNoErr) {
        return "object";
    }
    if ((info.nodeFlags & kNodeIsDirectory) != 0) {
        return "folder";
    }
    if ((info.permissions.mode & kModeTypeMask) == kModeFifo) {
        return "FIFO";
    }
    return IsSymLink(info.finderInfo) ? "link" : "file";
}

// Why the folder at path could not be made: the first component on the way
// that is no folder, or the reason its creation fails.
std::string WhyNoFolder(const std::string& path) {
    std::string prefix;
    std::size_t pos = 1;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        end = end == std::string::npos ? path.size() : end;
        prefix = path.substr(0, end);
        pos = end + 1;
        struct stat st;
        if (end == 0 || prefix.back() == '/') {
            continue;
        }
        if (lstat(prefix.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) {
                return prefix + ": is a link";
            }
            if (!S_ISDIR(st.st_mode)) {
                return prefix + ": is not a folder";
            }
        } else if (mkdir(prefix.c_str(), 0755) != 0) {
            return prefix + ": " + std::strerror(errno);
        }
    }
    return path + ": cannot be created";
}

// Makes sure the destination's folder exists, as the switch asks.
bool PrepareDestination(const Arguments& args, std::string* error) {
    if (args.ownerRoot) {
        std::string folder = args.folder;
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        return RootDestination(folder, args.name).Prepare(error);
    }
    if (!zrLib::File::CFile::CheckDirectory(args.folder, true)) {
        *error = std::string("cannot create the folder ") + args.folder + ": " +
                 WhyNoFolder(args.folder);
        return false;
    }
    return true;
}

// One run of the copy engine: source is what is read; the messages name the
// command line's SOURCE and DESTINATION for it, since a stage is the tool's
// own business.
struct CopyJob {
    std::string source;
    std::string folder;  // where the copy goes, under the destination's name
    bool ownedByRoot = false;
    bool module = false;  // the new copy must be a module before the exchange
};

// path with job's source at its start named as the command line's SOURCE.
std::string Shown(const std::string& path, const CopyJob& job, const Arguments& args) {
    if (path.compare(0, job.source.size(), job.source) == 0) {
        return args.source + path.substr(job.source.size());
    }
    return path;
}

bool IsBelow(const std::string& path, const std::string& top) {
    return path.compare(0, top.size(), top) == 0 &&
           (path.size() == top.size() || path[top.size()] == '/');
}

// The exit status for a failed copy: what kind of failure, from the status
// and whether it happened at the source or at the destination.
int StatusFor(OSErr status, const std::string& object, const CopyJob& job) {
    switch (status) {
        case kErrDiskFull:
            return kCopyToolNoSpace;
        case kErrRefusedCopy:
            return kCopyToolBadInput;
        case kErrDestInsideSource:
            return kCopyToolRefused;
        default:
            break;
    }
    if (IsBelow(object, job.source)) {
        switch (status) {
            case kErrAccessDenied:
                return kCopyToolRefused;
            case kErrParam:
            case kErrSpecialObject:
            case kErrNotFound:
            case kErrFolderNotFound:
            case kErrIO:
            case kErrEOF:
            case kErrNotAFolder:
            case kErrNotAFile:
            case kErrSourceGrew:
            case kErrSourceShrank:
                return kCopyToolBadInput;
            default:
                return kCopyToolFailed;
        }
    }
    switch (status) {
        case kErrAccessDenied:
        case kErrLocked:
        case kErrReadOnlyVolume:
        case kErrParam:
        case kErrNotAFolder:
            return kCopyToolRefused;
        default:
            return kCopyToolFailed;
    }
}

// The error line of a failed copy: the object, the reason and, when the old
// object could not be deleted in full, where the rest of it is.
std::string DescribeFailure(OSErr status, const char* kind, const Arguments& args,
                            const CopyJob& job, const std::string& why) {
    const CopyFailure& failure = LastCopyFailure();
    std::string object = failure.hasObject ? failure.object.path : job.source;
    if (status == kErrDestInsideSource) {
        object = args.destination;  // the place that lies inside the source
    }
    const std::string reason =
        status == kErrRefusedCopy && !why.empty() ? why : FailureReason(status, object);
    std::string message = std::string("could not copy ") + kind + " " + args.source + " to " +
                          args.destination + ": " + Shown(object, job, args) + ": " + reason;
    if (failure.hasLeftover) {
        message = std::string("copied ") + kind + " " + args.source + " to " + args.destination +
                  ", but the old copy could not be deleted in full: " + object + ": " + reason +
                  "; what is left of it is at " + failure.leftover.path +
                  " and is removed by the next run";
    }
    return message;
}

// Counts the file data of every object copied and prints the running total
// at most every 50 ms; the copy engine calls it once for each new object.
struct ProgressReport {
    std::uint64_t bytes = 0;
    bool quiet = false;  // counts without printing
    std::chrono::steady_clock::time_point last{};

    void Print() {
        std::printf("FileCopy: progress %llu\n", static_cast<unsigned long long>(bytes));
        std::fflush(stdout);
        last = std::chrono::steady_clock::now();
    }

    static OSErr Filter(bool, std::uint32_t, OSErr status, FSCatalogInfo* info, const FSRef*,
                        const FSSpec*, const HFSUniStr255*, void* data) {
        auto* report = static_cast<ProgressReport*>(data);
        if (status == kNoErr && info != nullptr && (info->nodeFlags & kNodeIsDirectory) == 0) {
            report->bytes += info->dataLogicalSize;
            if (!report->quiet &&
                std::chrono::steady_clock::now() - report->last >= std::chrono::milliseconds(50)) {
                report->Print();
            }
        }
        return status;
    }
};

// Refuses a new copy that is not a module; data is the reason's string.
OSErr CheckBuiltModule(const FSRef* built, void* data) {
    auto* why = static_cast<std::string*>(data);
    *why = ModuleShapeProblem(built->path);
    return why->empty() ? kNoErr : kErrRefusedCopy;
}

// Runs the copy engine for job; prints the reason and answers the exit
// status on failure. *kind is what the source is, for the messages.
int CopyObject(const Arguments& args, const CopyJob& job, ProgressReport* report,
               const char** kind) {
    FSRef source;
    if (FSPathMakeRef(job.source.c_str(), &source, nullptr) != kNoErr) {
        return Fail(args.source + ": no such file or folder", kCopyToolBadInput);
    }
    *kind = KindOf(&source);
    FSRef destFolder;
    HFSUniStr255 name{};
    OSErr status = FSPathMakeRef(job.folder.c_str(), &destFolder, nullptr);
    if (status != kNoErr) {
        return Fail(job.folder + ": " + FailureReason(status, job.folder), kCopyToolRefused);
    }
    if (!zrmPath2HFS255(args.name, &name)) {
        return Fail(std::string("\"") + args.name + "\": not a valid name");
    }
    std::string why;
    CopyOptions options{};
    options.ownedByRoot = job.ownedByRoot;
    if (job.module) {
        options.checkBuilt = &CheckBuiltModule;
        options.checkData = &why;
    }
    status = FSCopyObjectWithOptions(
        &options, &source, &destFolder, 0, args.progress ? kCatInfoDataSizes : kCatInfoNone,
        kDupActionReplace, &name, false, false, args.progress ? &ProgressReport::Filter : nullptr,
        report, nullptr, nullptr);
    if (status != kNoErr) {
        const CopyFailure& failure = LastCopyFailure();
        const std::string object = failure.hasObject ? failure.object.path : job.source;
        // A replace that left part of the old copy behind did install the
        // new one: that is no refusal and no bad input.
        const int exitStatus =
            failure.hasLeftover ? kCopyToolFailed : StatusFor(status, object, job);
        return Fail(DescribeFailure(status, *kind, args, job, why), exitStatus);
    }
    return kSuccess;
}

std::string DestinationFolder(const Arguments& args) {
    std::string folder = args.folder;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

// The reason the object at path is no module, naming it as SOURCE; empty
// when it is one.
std::string NotAModule(const std::string& path, const Arguments& args) {
    const std::string problem = ModuleShapeProblem(path);
    if (problem.empty()) {
        return problem;
    }
    CopyJob job;
    job.source = path;
    return "not copied, " + args.source + " is not a module: " + Shown(problem, job, args);
}

// Free bytes for root at folder, or 0 when unknown.
std::uint64_t FreeBytes(const std::string& folder) {
    struct statvfs fs;
    if (statvfs(folder.c_str(), &fs) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

// --read-as: the source is copied into a stage with the user's rights, then
// the stage, which only root can reach, is checked and copied into place.
int CopyReadAsUser(const Arguments& args) {
    std::string error;
    if (!PrepareDestination(args, &error)) {
        return Fail(error, kCopyToolRefused);
    }
    const std::string folder = DestinationFolder(args);
    UserStage stage(args.user, folder, args.name);
    ProgressReport report;
    const UserStage::CopyAsUser copyAsUser = [&args, &report](const std::string& source,
                                                              const std::string& stageFolder) {
        CopyJob job;
        job.source = source;
        job.folder = stageFolder;
        const char* kind = "object";
        return CopyObject(args, job, &report, &kind);
    };
    int status = stage.Fill(args.source, copyAsUser, &error);
    if (status != kSuccess) {
        return error.empty() ? status : Fail(error, status);
    }
    if (args.module) {
        if (const std::string why = NotAModule(stage.Copy(), args); !why.empty()) {
            return Fail(why, kCopyToolBadInput);
        }
    }
    const std::uint64_t needed = stage.BytesToWrite();
    const std::uint64_t free = FreeBytes(folder);
    if (free < needed) {
        return Fail("not enough space in " + folder + " for " + args.source + ": " +
                        std::to_string(needed) + " bytes to write, " + std::to_string(free) +
                        " free (no space left on device)",
                    kCopyToolNoSpace);
    }
    CopyJob job;
    job.source = stage.Copy();
    job.folder = folder;
    job.ownedByRoot = true;
    job.module = args.module;
    report.quiet = true;
    report.bytes = 0;
    const char* kind = "object";
    status = CopyObject(args, job, &report, &kind);
    if (status != kSuccess) {
        return status;
    }
    if (args.progress) {
        report.Print();
    }
    std::printf("FileCopy: copied %s %s to %s (read as user %u)\n", kind, args.source.c_str(),
                args.destination.c_str(), static_cast<unsigned>(args.user));
    std::fflush(stdout);
    return kSuccess;
}

}  // namespace

int RunFileCopy(int argc, char** argv) {
    // A caller that goes away must not stop the copy half way.
    signal(SIGPIPE, SIG_IGN);
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsageLine, stdout);
        std::fputs(kHelp, stdout);
        return std::fflush(stdout) == 0 ? kSuccess : kFailure;
    }
    Arguments args;
    if (!ParseArguments(argc, argv, &args)) {
        return Usage();
    }
    if (args.ownerRoot && geteuid() != 0) {
        return Fail("--owner-root needs root rights (effective user id 0)");
    }
    // Folders this tool creates get the usual rights, whatever umask the
    // caller had.
    umask(022);
    if (args.readAs) {
        return CopyReadAsUser(args);
    }
    FSRef source;
    if (FSPathMakeRef(args.source.c_str(), &source, nullptr) != kNoErr) {
        return Fail(args.source + ": no such file or folder", kCopyToolBadInput);
    }
    if (args.module) {
        if (const std::string why = NotAModule(args.source, args); !why.empty()) {
            return Fail(why, kCopyToolBadInput);
        }
    }
    std::string error;
    if (!PrepareDestination(args, &error)) {
        return Fail(error, kCopyToolRefused);
    }
    CopyJob job;
    job.source = args.source;
    job.folder = args.folder;
    job.ownedByRoot = args.ownerRoot;
    job.module = args.module;
    ProgressReport report;
    const char* kind = "object";
    const int status = CopyObject(args, job, &report, &kind);
    if (status != kSuccess) {
        return status;
    }
    if (args.progress) {
        report.Print();
    }
    // The copy is done whether or not anybody still reads this line.
    std::printf("FileCopy: copied %s %s to %s\n", kind, args.source.c_str(),
                args.destination.c_str());
    std::fflush(stdout);
    return kSuccess;
}
