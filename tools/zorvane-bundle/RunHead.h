// The head of a single-file installer: a short POSIX shell script that checks
// the whole file before anything else runs. A file cut anywhere past the
// script's first group, with bytes added, or with a byte changed, ends with
// status 125 and the "damaged ... download it again" message; a cut inside
// that group ends with the shell's syntax error and a non-zero status, never
// a signal, because the shell runs a group only once it has read all of it.
// (A file cut to its interpreter line alone is an empty script.)
//
// After the check the script sets its signal handling, makes its private
// folder, takes the unpacking program (zorvane-run-stub) out of the file
// into it and runs that program, which checks the file once more, unpacks
// the bundle beside itself and runs the installer. The script removes the
// folder on every way out, including INT, TERM and HUP.
#pragma once

#include <QByteArray>
#include <cstdint>

namespace zvkit {

// Where the sections of a single file lie.
struct RunLayout {
    std::uint64_t stubSize = 0;  // the unpacking program, right after the head
    std::uint64_t total = 0;     // the whole file: head, program, payload, trailer
};

// The script for a file laid out as `layout`. Its length does not depend on
// the numbers, so the head can be measured before they are known.
QByteArray MakeRunHead(const RunLayout& layout);

// The exit status of a damaged single file.
constexpr int kRunExitDamaged = 125;

}  // namespace zvkit
