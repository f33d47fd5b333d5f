// The bundle's manifest: one line for every object of the bundle folder
// (the manifest and its signature excepted), made by zorvane-bundle and
// verified by the installer before it loads anything from the bundle.
//
//   zorvane-manifest 1
//   folder <path>
//   file <sha256 hex> <size> <mode octal> <path>
//   link <target, hex of its bytes> <path>
//   entry <md5 hex> <size> <path inside Resources/saver.bin>
//
// Paths are relative to the bundle folder, in byte order, folders before
// what they hold. The mode kept is 755 for a file with any execute bit and
// 644 otherwise: a copy made under another umask stays whole, a file that
// gains or loses its execute bit does not. A listed link may be absent (it
// only names a listed file again; a single file's payload leaves links out),
// but never another link or one that leads elsewhere. "entry" lines list the module
// archive's catalogue with the digests it stores of its streams.
#pragma once

#include <string>
#include <vector>

#include "bundlefiles/BundleStatus.h"

namespace zvbundle {

inline constexpr char kManifestPath[] = "Resources/manifest.txt";
inline constexpr char kSignaturePath[] = "Resources/manifest.sig";
inline constexpr char kModuleArchivePath[] = "Resources/saver.bin";

class BundleManifest {
  public:
    // The manifest of the bundle as it stands.
    static BundleResult Make(const std::string& bundleFolder, std::string* text);

    // Checks the bundle against the manifest text: every listed object
    // there and unchanged, nothing unlisted. The first difference found is
    // the result (kMissing, kExtra, kChanged, kNotRegular, kLinkOut,
    // kTooLarge, kMalformed ...).
    // With all, every difference is put there (the first is also the
    // result): a caller can tell which files are still whole.
    static BundleResult Verify(const std::string& bundleFolder, const std::string& text,
                               std::vector<BundleResult>* all = nullptr);
};

}  // namespace zvbundle
