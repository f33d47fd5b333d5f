// The bundle file library's one error model: every call answers a
// BundleResult, its status saying what went wrong, its subject naming the
// bundle file (path relative to the bundle folder) and its reason a sentence
// in plain English that callers show as it stands.
#pragma once

#include <string>

namespace zvbundle {

enum class BundleStatus {
    kOk = 0,
    kMissing,       // the file is not there
    kNotRegular,    // a folder, FIFO, device or socket where a file belongs
    kLinkOut,       // a link that leads out of the bundle
    kTooLarge,      // larger than the cap of its kind
    kUnreadable,    // a read failed
    kNoMemory,      // the bytes could not be held
    kChanged,       // size, digest or mode differ from the manifest
    kExtra,         // a file the manifest does not list
    kMalformed,     // a manifest, signature or key that cannot be parsed
    kUnsigned,      // no signature where one is required
    kBadSignature,  // a signature that does not verify
    kUntrusted,     // a valid signature by a key nobody trusts
    kWriteFailed,   // a key, manifest or signature could not be written
};

struct BundleResult {
    BundleStatus status = BundleStatus::kOk;
    std::string subject;
    std::string reason;

    bool Ok() const { return status == BundleStatus::kOk; }
    static BundleResult Fail(BundleStatus status, std::string subject, std::string reason) {
        return BundleResult{status, std::move(subject), std::move(reason)};
    }
};

}  // namespace zvbundle
