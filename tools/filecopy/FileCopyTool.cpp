// FileCopy [--owner-root] [--progress] SOURCE DESTINATION
//
// Copies SOURCE (a file, a link, a FIFO or a folder tree) to exactly the path
// DESTINATION. The new copy is built beside what is there and takes its
// place in one step once complete; what an interrupted earlier run left there
// is cleared first. Without --owner-root, DESTINATION's missing parent
// folders are created and the copy keeps its source's owners. Prints one line
// naming what it copied, or one error line on stderr naming the object and
// the reason. With --progress it also prints, at most every 50 ms, a line
// "FileCopy: progress BYTES" with the bytes of file data copied so far, for
// a caller that shows the copy's progress. Exit status 0 on success, 1 on any
// failure (126 and 127 belong to the privileged launcher).
//
// It runs with administrator rights on a tree that the user controls, so it
// takes exactly two absolute paths, reads no environment, never follows a
// symbolic link inside SOURCE (links are copied as links) and never reads a
// FIFO, device or socket.
#include "FileCopyTool.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FailureReason.h"
#include "RootDestination.h"
#include "copyengine/CopyFailure.h"
#include "copyengine/CopyTypes.h"
#include "copyengine/ObjectCopy.h"
#include "filelib/CFile.h"
#include "filelib/zrPath.h"
#include "filelib/zrmFile.h"
#include "platform/files.h"

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

constexpr const char kUsageLine[] =
    "usage: FileCopy SOURCE DESTINATION, or FileCopy [--owner-root] [--progress] SOURCE "
    "DESTINATION (two absolute paths)\n";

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
    "  --progress    also prints \"FileCopy: progress BYTES\" lines (at most\n"
    "                every 50 ms) with the bytes of file data copied so far.\n"
    "  --help        prints this text.\n"
    "\n"
    "Exit status 0 on success, 1 on any failure.\n";

int Usage() {
    std::fputs(kUsageLine, stderr);
    return kFailure;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "FileCopy: %s\n", message.c_str());
    return kFailure;
}

bool IsAbsolutePath(const char* path) {
    return path[0] == '/' && std::strlen(path) <= kPathMaxLen;
}

struct Arguments {
    bool ownerRoot = false;
    bool progress = false;
    std::string source;
    std::string destination;  // without trailing "/"
    char folder[kPathBufSize];
    char name[kPathBufSize];
};

// false: not a valid command line.
bool ParseArguments(int argc, char** argv, Arguments* args) {
    int first = 1;
    for (; first < argc; ++first) {
        if (std::strcmp(argv[first], "--owner-root") == 0 && !args->ownerRoot) {
            args->ownerRoot = true;
        } else if (std::strcmp(argv[first], "--progress") == 0 && !args->progress) {
            args->progress = true;
        } else {
            break;
        }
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

// The error line of a failed copy: the object, the reason and, when the old
// object could not be deleted in full, where the rest of it is.
std::string DescribeFailure(OSErr status, const char* kind, const Arguments& args) {
    const CopyFailure& failure = LastCopyFailure();
    std::string object = failure.hasObject ? failure.object.path : args.source;
    if (status == kErrDestInsideSource) {
        object = args.destination;  // the place that lies inside the source
    }
    std::string message = std::string("could not copy ") + kind + " " + args.source + " to " +
                          args.destination + ": " + object + ": " + FailureReason(status, object);
    if (failure.hasLeftover) {
        message = std::string("copied ") + kind + " " + args.source + " to " + args.destination +
                  ", but the old copy could not be deleted in full: " + object + ": " +
                  FailureReason(status, object) + "; what is left of it is at " +
                  failure.leftover.path + " and is removed by the next run";
    }
    return message;
}

// Counts the file data of every object copied and prints the running total
// at most every 50 ms; the copy engine calls it once for each new object.
struct ProgressReport {
    std::uint64_t bytes = 0;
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
            if (std::chrono::steady_clock::now() - report->last >= std::chrono::milliseconds(50)) {
                report->Print();
            }
        }
        return status;
    }
};

}  // namespace

int RunFileCopy(int argc, char** argv) {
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
    FSRef source;
    if (FSPathMakeRef(args.source.c_str(), &source, nullptr) != kNoErr) {
        return Fail(args.source + ": no such file or folder");
    }
    const char* kind = KindOf(&source);
    std::string error;
    if (!PrepareDestination(args, &error)) {
        return Fail(error);
    }
    FSRef destFolder;
    HFSUniStr255 name{};
    OSErr status = FSPathMakeRef(args.folder, &destFolder, nullptr);
    if (status != kNoErr) {
        return Fail(std::string(args.folder) + ": " + FailureReason(status, args.folder));
    }
    if (!zrmPath2HFS255(args.name, &name)) {
        return Fail(std::string("\"") + args.name + "\": not a valid name");
    }
    CopyOptions options{};
    options.ownedByRoot = args.ownerRoot;
    ProgressReport report;
    status = FSCopyObjectWithOptions(
        &options, &source, &destFolder, 0, args.progress ? kCatInfoDataSizes : kCatInfoNone,
        kDupActionReplace, &name, false, false, args.progress ? &ProgressReport::Filter : nullptr,
        &report, nullptr, nullptr);
    if (status != kNoErr) {
        return Fail(DescribeFailure(status, kind, args));
    }
    if (args.progress) {
        report.Print();
    }
    std::printf("FileCopy: copied %s %s to %s\n", kind, args.source.c_str(),
                args.destination.c_str());
    return std::fflush(stdout) == 0 ? kSuccess : kFailure;
}
