/*
 * Keeps the table of zpack subcommands and prints help and usage text from it. Each kCommands row
 * ties a name to its synopsis, summary and run function. PrintUsage prints all rows and
 * PrintCommandUsage only the named one. HelpRequested and UsageError let each command answer
 * --help and bad arguments the same way.
 */
#include "ZpackCommand.h"

#include <cstdio>
#include <string_view>

namespace zpack {

// The all-null row ends the table: every loop over kCommands stops at the first null name, so it
// must stay last.
const ZpackCommand kCommands[] = {
    {"list", "ARCHIVE", "show id, size, stored size and path of every entry", RunList},
    {"extract", "ARCHIVE [-C DIR] [NAME...]",
     "write entries (all, or those named) under DIR, default the current folder. Restored: "
     "bytes, folders, permission bits, modification and access times (to 1/65536 s); long "
     "runs of zeros become holes. Not restored: owner (unless root), set-id and sticky bits, "
     "extended attributes, ACLs, hard links, empty folders",
     RunExtract},
    {"verify", "ARCHIVE", "check every entry's stored data; name each damaged one", RunVerify},
    {"create", "ARCHIVE PATH... [--output-path P] [-L|--dereference] [--strict]",
     "build ARCHIVE from files and folders; a folder's files go under ./FOLDER/..., single "
     "files under P (default ./); links are refused, or with -L stored as what they point to "
     "inside the folder. Named on stderr as not kept: extended attributes and ACLs, hard "
     "links (stored as copies), dates before 1904 (stored as 1904-01-01); --strict refuses "
     "them and writes nothing",
     RunCreate},
    {nullptr, nullptr, nullptr, nullptr},
};

void PrintUsage(bool toStderr) {
    // main passes true when no command or an unknown one was given; an explicit --help goes to
    // stdout.
    std::FILE* out = toStderr ? stderr : stdout;
    std::fprintf(out, "usage: zpack COMMAND ARGS...\n       zpack --help\n\ncommands:\n");
    for (const ZpackCommand* c = kCommands; c->name; ++c) {
        std::fprintf(out, "  zpack %s %s\n      %s\n", c->name, c->synopsis, c->summary);
    }
    std::fprintf(out,
                 "\nlist, verify and extract hold at most 4 x the archive's size + 16 MiB of "
                 "memory,\nand spread their work over one thread per core within that bound.\n"
                 "ZPACK_SEED=N fixes the key and temporary names that create draws (for "
                 "comparing\nthe bytes of two archives).\n"
                 "\nexit status: 0 success, 1 an entry or the archive failed, 2 usage error\n");
}

namespace {

void PrintCommandUsage(std::FILE* out, std::string_view command) {
    for (const ZpackCommand* c = kCommands; c->name; ++c) {
        // An unknown name prints nothing.
        if (command == c->name) {
            std::fprintf(out, "usage: zpack %s %s\n  %s\n", c->name, c->synopsis, c->summary);
        }
    }
}

}  // namespace

bool HelpRequested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // After "--" arguments are no longer options, so a file named --help there is left to the
        // command.
        if (a == "--") {
            break;
        }
        if (a == "--help" || a == "-h") {
            // argv[0] is taken as the command name, matching the argv + 1 that main gives each run
            // function.
            PrintCommandUsage(stdout, argv[0]);
            return true;
        }
    }
    return false;
}

int UsageError(const char* command, const char* message) {
    std::fprintf(stderr, "zpack %s: %s\n", command, message);
    PrintCommandUsage(stderr, command);
    return kExitUsage;
}

}  // namespace zpack
