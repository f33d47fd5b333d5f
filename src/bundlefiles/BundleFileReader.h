// The one reader of bundle files. A bundle file is opened without blocking
// and without following a link out of the bundle folder, refused unless it is
// a regular file, and read only up to the cap of its kind:
//
//   kind            cap        files
//   kProgram        256 MiB    installer
//   kArchive          2 GiB    *.bin (module, copy tool, background)
//   kStringTable      8 MiB    Localizable_*.qm
//   kInterface        2 MiB    *.ui
//   kPicture         64 MiB    *.png, *.tif, *.tiff, *.jpg, *.jpeg
//   kDocument        16 MiB    *.rtf (licence, read-me)
//   kRequirements    64 KiB    requirements.txt
//   kManifest        16 MiB    manifest.txt
//   kSmallText       64 KiB    manifest.sig, key files
//   kOther           64 MiB    anything else
//
// Whole reads (Read) are for what is handed to Qt or parsed; archives are
// only digested (Digest), in pieces, never held whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "bundlefiles/BundleStatus.h"

namespace zvbundle {

enum class FileKind {
    kProgram,
    kArchive,
    kStringTable,
    kInterface,
    kPicture,
    kDocument,
    kRequirements,
    kManifest,
    kSmallText,
    kOther,
};

std::uint64_t CapOf(FileKind kind);
// The kind a bundle file's name says (its last component decides).
FileKind KindOfName(const std::string& path);

struct FileDigest {
    std::uint64_t size = 0;
    unsigned mode = 0;
    std::array<unsigned char, 32> sha256{};
};

class BundleFileReader {
  public:
    explicit BundleFileReader(std::string bundleFolder) : m_folder(std::move(bundleFolder)) {}

    const std::string& Folder() const { return m_folder; }

    // The whole of bundleFolder/relative into *bytes (cleared on failure).
    BundleResult Read(const std::string& relative, FileKind kind, std::string* bytes) const;
    // As above with the kind taken from the name.
    BundleResult Read(const std::string& relative, std::string* bytes) const;

    // SHA-256, size and mode of the file, read in pieces up to its cap.
    BundleResult Digest(const std::string& relative, FileKind kind, FileDigest* digest) const;

  private:
    std::string m_folder;
};

// Any file outside a bundle (a key file, a trusted key) read the same way:
// folder is the folder that holds it, name its name there.
BundleResult ReadSmallFile(const std::string& folder, const std::string& name, std::string* bytes);

std::string HexOf(const unsigned char* bytes, std::size_t size);

}  // namespace zvbundle
