/*
 * Makes Ed25519 key pairs, signs manifests and verifies signatures, all as small line-based texts
 * that each start with a fixed header. The signed message is not the manifest alone: SignedBytes
 * puts a fixed line and the maker's name before it, so a signature binds the name as well.
 * ReadFields parses these texts. FromHex turns hex back into bytes, and FingerprintOf turns key
 * bytes into the short fingerprint that public key files carry.
 */
#include "bundlefiles/BundleSignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "bundlefiles/BundleFileReader.h"
#include "platform/BeneathFiles.h"

namespace zvbundle {

namespace {

constexpr char kPrivateHeader[] = "zorvane-private-key 1";
constexpr char kPublicHeader[] = "zorvane-public-key 1";
constexpr char kSignatureHeader[] = "zorvane-signature 1";
constexpr char kSignedPrefix[] = "zorvane-signed-manifest 1\nmaker ";
constexpr std::size_t kMakerMax = 128;
constexpr std::size_t kSignatureSize = 64;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

// A name is one line of 1 to 128 bytes, with no control character and no leading or trailing
// space; bytes from 0x80 up pass, so UTF-8 names are accepted.
bool IsMakerName(const std::string& maker) {
    if (maker.empty() || maker.size() > kMakerMax || maker.front() == ' ' || maker.back() == ' ') {
        return false;
    }
    for (const char c : maker) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

// Accepts only lower-case hex of exactly twice size digits, which is what HexOf writes; "0A", or a
// string one digit short, fails.
bool FromHex(const std::string& hex, unsigned char* out, std::size_t size) {
    if (hex.size() != size * 2) {
        return false;
    }
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        return -1;
    };
    for (std::size_t i = 0; i < size; ++i) {
        const int high = digit(hex[2 * i]);
        const int low = digit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

// The "name value" lines after the header, each name once.
bool ReadFields(const std::string& text, const char* header, std::vector<std::string> names,
                std::vector<std::string>* values, std::string* rest) {
    // The names must come in the given order, one per line as "name value", and a value may be
    // empty or hold spaces. With rest, everything after the last field line is handed back
    // untouched; without it, any further line, even an empty one, makes the text invalid.
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != header) {
        return false;
    }
    for (const std::string& name : names) {
        if (!std::getline(in, line) || line.compare(0, name.size() + 1, name + " ") != 0) {
            return false;
        }
        values->push_back(line.substr(name.size() + 1));
    }
    if (rest != nullptr) {
        // A negative position means no readable position is left in the stream; rest is then
        // empty.
        const std::streamoff at = in.tellg();
        *rest = at < 0 ? std::string() : text.substr(static_cast<std::size_t>(at));
    } else if (std::getline(in, line)) {
        return false;  // nothing may follow
    }
    return true;
}

// For maker "M" the message begins "zorvane-signed-manifest 1\nmaker M\n", and the manifest's
// bytes follow unchanged.
std::string SignedBytes(const std::string& maker, const std::string& manifest) {
    return kSignedPrefix + maker + "\n" + manifest;
}

BundleResult Fail(BundleStatus status, const std::string& subject, const std::string& why) {
    return BundleResult::Fail(status, subject, why);
}

// Fails unless the raw public key fills PublicKeyBytes exactly.
bool RawPublicKey(EVP_PKEY* key, PublicKeyBytes* bytes) {
    std::size_t size = bytes->size();
    return EVP_PKEY_get_raw_public_key(key, bytes->data(), &size) == 1 && size == bytes->size();
}

std::string PublicKeyText(const MakerKey& key) {
    return std::string(kPublicHeader) + "\nmaker " + key.maker + "\nfingerprint " +
           key.fingerprint + "\nkey " + HexOf(key.key.data(), key.key.size()) + "\n";
}

}  // namespace

// Takes the SHA-256 of the raw key and keeps its first 16 bytes as 32 hex digits. These are split
// into eight groups of four, separated by spaces, such as "ab12 cd34 ...".
std::string FingerprintOf(const PublicKeyBytes& key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(key.data(), key.size(), digest, &size, EVP_sha256(), nullptr);
    const std::string hex = HexOf(digest, 16);
    std::string text;
    for (std::size_t i = 0; i < hex.size(); i += 4) {
        text += (i == 0 ? "" : " ") + hex.substr(i, 4);
    }
    return text;
}

BundleResult MakeKeyPair(const std::string& maker, const std::string& privatePath,
                         const std::string& publicPath) {
    // The name is checked before any key is made, so a bad name writes no files.
    if (!IsMakerName(maker)) {
        return Fail(BundleStatus::kMalformed, maker,
                    "a maker's name is one line of 1 to 128 printable characters");
    }
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
    Bio pem(BIO_new(BIO_s_mem()), &BIO_free);
    MakerKey pub;
    pub.maker = maker;
    if (!key || !pem ||
        PEM_write_bio_PrivateKey(pem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1 ||
        !RawPublicKey(key.get(), &pub.key)) {
        return Fail(BundleStatus::kNoMemory, maker, "a new Ed25519 key cannot be made");
    }
    pub.fingerprint = FingerprintOf(pub.key);
    char* data = nullptr;
    // data points into the memory BIO; it is copied into privateText while pem is still alive.
    const long size = BIO_get_mem_data(pem.get(), &data);
    const std::string privateText = std::string(kPrivateHeader) + "\nmaker " + maker + "\n" +
                                    std::string(data, static_cast<std::size_t>(size));
    // The private key file is written with mode 0600 and the public one with 0644. A failure on
    // the second leaves the first file in place.
    int error = zv_platform::WriteNewFile(privatePath, privateText, 0600);
    if (error != 0) {
        return Fail(BundleStatus::kWriteFailed, privatePath,
                    "cannot write " + privatePath + ": " + std::strerror(error));
    }
    error = zv_platform::WriteNewFile(publicPath, PublicKeyText(pub), 0644);
    if (error != 0) {
        return Fail(BundleStatus::kWriteFailed, publicPath,
                    "cannot write " + publicPath + ": " + std::strerror(error));
    }
    return BundleResult();
}

BundleResult ParsePublicKey(const std::string& text, MakerKey* key) {
    std::vector<std::string> values;
    if (!ReadFields(text, kPublicHeader, {"maker", "fingerprint", "key"}, &values, nullptr) ||
        !IsMakerName(values[0]) || !FromHex(values[2], key->key.data(), key->key.size())) {
        return Fail(BundleStatus::kMalformed, "", "it is not a Zorvane public key");
    }
    key->maker = values[0];
    key->fingerprint = FingerprintOf(key->key);
    // The stated fingerprint is not taken on trust: it is recomputed from the key bytes and must
    // match.
    if (key->fingerprint != values[1]) {
        return Fail(BundleStatus::kMalformed, "",
                    "the public key's fingerprint does not match its key");
    }
    return BundleResult();
}

BundleResult SignManifest(const std::string& manifest, const std::string& privateKeyText,
                          std::string* signature) {
    std::vector<std::string> values;
    std::string pemText;
    // A private key text is the header, then a maker line, then PEM, which comes back through
    // rest.
    if (!ReadFields(privateKeyText, kPrivateHeader, {"maker"}, &values, &pemText) ||
        !IsMakerName(values[0])) {
        return Fail(BundleStatus::kMalformed, "", "it is not a Zorvane private key");
    }
    Bio pem(BIO_new_mem_buf(pemText.data(), static_cast<int>(pemText.size())), &BIO_free);
    Key key(pem ? PEM_read_bio_PrivateKey(pem.get(), nullptr, nullptr, nullptr) : nullptr,
            &EVP_PKEY_free);
    // A PEM key of any other type is refused, which keeps the signature within the 64-byte buffer
    // below.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        return Fail(BundleStatus::kMalformed, "", "it holds no Ed25519 private key");
    }
    MakerKey pub;
    const std::string message = SignedBytes(values[0], manifest);
    unsigned char bytes[kSignatureSize];
    std::size_t size = sizeof bytes;
    Context context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, hence the null digest type and a single EVP_DigestSign
    // over the whole message.
    if (!context || !RawPublicKey(key.get(), &pub.key) ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), bytes, &size,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
        return Fail(BundleStatus::kNoMemory, "", "the manifest cannot be signed");
    }
    *signature = std::string(kSignatureHeader) + "\nmaker " + values[0] + "\nkey " +
                 HexOf(pub.key.data(), pub.key.size()) + "\nsignature " + HexOf(bytes, size) + "\n";
    return BundleResult();
}

BundleResult VerifyManifest(const std::string& manifest, const std::string& signature,
                            MakerKey* signer) {
    std::vector<std::string> values;
    MakerKey who;
    unsigned char bytes[kSignatureSize];
    // The public key is taken from the signature itself; whether to trust it is left to the
    // caller, who gets it through signer.
    if (!ReadFields(signature, kSignatureHeader, {"maker", "key", "signature"}, &values, nullptr) ||
        !IsMakerName(values[0]) || !FromHex(values[1], who.key.data(), who.key.size()) ||
        !FromHex(values[2], bytes, sizeof bytes)) {
        return Fail(BundleStatus::kMalformed, "", "the signature cannot be read");
    }
    who.maker = values[0];
    who.fingerprint = FingerprintOf(who.key);
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, who.key.data(), who.key.size()),
            &EVP_PKEY_free);
    Context context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const std::string message = SignedBytes(who.maker, manifest);
    // Any failure here, a raw key OpenSSL refuses included, is reported as a bad signature, and
    // *signer is left untouched.
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestVerify(context.get(), bytes, sizeof bytes,
                         reinterpret_cast<const unsigned char*>(message.data()),
                         message.size()) != 1) {
        return Fail(BundleStatus::kBadSignature, "",
                    "the signature does not match the bundle's manifest");
    }
    *signer = who;
    return BundleResult();
}

}  // namespace zvbundle
