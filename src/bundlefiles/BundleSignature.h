// Makers' keys and the bundle's signature: Ed25519 through OpenSSL's
// libcrypto.
//
// Private key file (mode 0600):        Public key file (short text):
//   zorvane-private-key 1                zorvane-public-key 1
//   maker <name>                         maker <name>
//   <PKCS#8 PEM of the key>              fingerprint <fingerprint>
//                                        key <32 bytes, hex>
//
// Signature file (Resources/manifest.sig):
//   zorvane-signature 1
//   maker <name>
//   key <32 bytes, hex>
//   signature <64 bytes, hex>
//
// The signature covers "zorvane-signed-manifest 1\nmaker <name>\n" followed by
// the manifest's bytes, so neither the maker's name nor any manifest line can
// change without it failing. The fingerprint is the first 16 bytes of the
// SHA-256 of the public key, as 8 groups of 4 hex digits.
#pragma once

#include <array>
#include <string>

#include "bundlefiles/BundleStatus.h"

namespace zvbundle {

using PublicKeyBytes = std::array<unsigned char, 32>;

struct MakerKey {
    std::string maker;
    std::string fingerprint;
    PublicKeyBytes key{};
};

std::string FingerprintOf(const PublicKeyBytes& key);

// Makes a new key pair for maker (one line, 1 to 128 printable bytes) and
// writes both files, neither of which may exist yet.
BundleResult MakeKeyPair(const std::string& maker, const std::string& privatePath,
                         const std::string& publicPath);

// Reads a public key file's text.
BundleResult ParsePublicKey(const std::string& text, MakerKey* key);

// Signs manifest with the private key file's text; *signature receives the
// signature file's text.
BundleResult SignManifest(const std::string& manifest, const std::string& privateKeyText,
                          std::string* signature);

// Checks the signature file's text against manifest; *signer receives who
// signed it. kMalformed for a text that is not a signature, kBadSignature
// for one that does not verify.
BundleResult VerifyManifest(const std::string& manifest, const std::string& signature,
                            MakerKey* signer);

}  // namespace zvbundle
