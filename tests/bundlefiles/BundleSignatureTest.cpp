// Keys, signatures and trust: a new key pair signs a manifest that its
// public key verifies; a changed manifest, a cut or edited signature and
// another key's signature are refused; trusted keys are found in the user's
// and the system's folders and in a key file given for the run; the whole
// check of a bundle tells signed, trusted and unsigned apart.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BundleFixture.h"
#include "bundlefiles/BundleCheck.h"
#include "bundlefiles/BundleManifest.h"
#include "bundlefiles/BundleSignature.h"
#include "bundlefiles/TrustedKeys.h"
#include "support/ScratchDir.h"
#include "support/TestFiles.h"

namespace {

using zvbundle::BundleStatus;
using zvbundle::MakerKey;

// Each test gets two new key pairs in its own scratch folder. Both trusted-key folders point at
// empty scratch folders, so only keys a test places there count.
class SignatureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(zvbundle::MakeKeyPair("Calm Works", keys / "calm.key", keys / "calm.pub").Ok());
        ASSERT_TRUE(
            zvbundle::MakeKeyPair("Other Maker", keys / "other.key", keys / "other.pub").Ok());
        mkdir((keys / "config").c_str(), 0700);
        mkdir((keys / "system").c_str(), 0755);
        setenv("XDG_CONFIG_HOME", (keys / "config").c_str(), 1);
        setenv("ZORVANE_SYSTEM_TRUSTED_KEYS", (keys / "system").c_str(), 1);
    }
    // Signs with the named private key file's text. On failure the problem is recorded, and an
    // empty signature is returned.
    std::string Sign(const std::string& manifest, const char* key = "calm.key") {
        std::string signature;
        EXPECT_TRUE(
            zvbundle::SignManifest(manifest, zvtest::ReadFile(keys / key), &signature).Ok());
        return signature;
    }
    zvtest::ScratchDir keys{"keys"};
};

// The private key file is expected to have mode 0600. The fingerprint length is written as 8 * 4 +
// 7, which is 39 characters.
TEST_F(SignatureTest, NewKeyFilesHaveTheirModesAndTexts) {
    struct stat st {};
    ASSERT_EQ(stat((keys / "calm.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    MakerKey key;
    ASSERT_TRUE(zvbundle::ParsePublicKey(zvtest::ReadFile(keys / "calm.pub"), &key).Ok());
    EXPECT_EQ(key.maker, "Calm Works");
    EXPECT_EQ(key.fingerprint, zvbundle::FingerprintOf(key.key));
    EXPECT_EQ(key.fingerprint.size(), 8u * 4 + 7);
    const std::string pub = zvtest::ReadFile(keys / "calm.pub");
    EXPECT_NE(pub.find("fingerprint " + key.fingerprint + "\n"), std::string::npos);
    EXPECT_EQ(pub.find("PRIVATE"), std::string::npos);
    // Existing files are never overwritten; bad names are refused.
    EXPECT_EQ(zvbundle::MakeKeyPair("Calm", keys / "calm.key", keys / "n.pub").status,
              BundleStatus::kWriteFailed);
    EXPECT_EQ(zvbundle::MakeKeyPair("", keys / "e.key", keys / "e.pub").status,
              BundleStatus::kMalformed);
    EXPECT_EQ(zvbundle::MakeKeyPair("two\nlines", keys / "t.key", keys / "t.pub").status,
              BundleStatus::kMalformed);
    EXPECT_FALSE(zvtest::Exists(keys / "e.key"));
}

// VerifyManifest fills signer from the signature text. Its key and fingerprint must equal those
// parsed from the public key file.
TEST_F(SignatureTest, SignedManifestVerifiesAndNamesItsMaker) {
    const std::string manifest = "zorvane-manifest 1\nfolder Resources\n";
    MakerKey signer;
    ASSERT_TRUE(zvbundle::VerifyManifest(manifest, Sign(manifest), &signer).Ok());
    MakerKey pub;
    ASSERT_TRUE(zvbundle::ParsePublicKey(zvtest::ReadFile(keys / "calm.pub"), &pub).Ok());
    EXPECT_EQ(signer.maker, "Calm Works");
    EXPECT_EQ(signer.key, pub.key);
    EXPECT_EQ(signer.fingerprint, pub.fingerprint);
}

// keyLine cuts out the "key ..." line without its newline. foreignKey puts the other maker's key
// line under this signature. renamed swaps the 10-character "Calm Works" for another 10-character
// name. flipped toggles the first character after "\nsignature ", which is 11 characters long.
TEST_F(SignatureTest, ChangedManifestOrSignatureIsRefused) {
    const std::string manifest = "zorvane-manifest 1\nfolder Resources\n";
    const std::string signature = Sign(manifest);
    const std::string other = Sign(manifest, "other.key");
    const auto keyLine = [](const std::string& s) {
        const std::size_t at = s.find("key ");
        return s.substr(at, s.find('\n', at) - at);
    };
    std::string foreignKey = signature;
    foreignKey.replace(foreignKey.find(keyLine(signature)), keyLine(signature).size(),
                       keyLine(other));
    std::string renamed = signature;
    renamed.replace(renamed.find("Calm Works"), 10, "Kind Works");
    std::string flipped = signature;
    const std::size_t sigAt = flipped.find("\nsignature ") + 11;
    flipped[sigAt] = flipped[sigAt] == '0' ? '1' : '0';
    const struct {
        const char* label;
        std::string manifest;
        std::string signature;
        BundleStatus expected;
    } cases[] = {
        {"manifest edited", manifest + "folder More\n", signature, BundleStatus::kBadSignature},
        {"signature cut", manifest, signature.substr(0, signature.size() / 2),
         BundleStatus::kMalformed},
        {"signature empty", manifest, "", BundleStatus::kMalformed},
        {"signature bit flipped", manifest, flipped, BundleStatus::kBadSignature},
        {"maker renamed", manifest, renamed, BundleStatus::kBadSignature},
        {"another key's signature under this key", manifest, foreignKey,
         BundleStatus::kBadSignature},
        {"lines added after the signature", manifest, signature + "extra 1\n",
         BundleStatus::kMalformed},
    };
    // A cut, empty or extended signature text is expected to give kMalformed. Content that no
    // longer matches gives kBadSignature. signer must stay empty in every case.
    for (const auto& c : cases) {
        MakerKey signer;
        const auto result = zvbundle::VerifyManifest(c.manifest, c.signature, &signer);
        EXPECT_EQ(result.status, c.expected) << c.label << ": " << result.reason;
        EXPECT_TRUE(signer.maker.empty()) << c.label;
    }
    // The other maker's untouched signature verifies too: VerifyManifest checks the signature
    // only, not trust.
    MakerKey signer;
    ASSERT_TRUE(zvbundle::VerifyManifest(manifest, other, &signer).Ok());
    EXPECT_EQ(signer.maker, "Other Maker");
}

// A public key, an empty text, a header without a key, or a private key cut after 80 characters
// must all be refused as kMalformed before signing.
TEST_F(SignatureTest, PrivateKeyFileMustBeOne) {
    std::string signature;
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"public key", zvtest::ReadFile(keys / "calm.pub")},
        {"empty", ""},
        {"header only", "zorvane-private-key 1\nmaker X\n"},
        {"PEM cut", zvtest::ReadFile(keys / "calm.key").substr(0, 80)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zvbundle::SignManifest("m", c.text, &signature).status, BundleStatus::kMalformed)
            << c.label;
    }
}

// The user folder sits under XDG_CONFIG_HOME/zorvane/trusted-keys and comes before the system
// folder. A key file given for the run counts only if it holds that very key.
TEST_F(SignatureTest, TrustedKeysComeFromBothFoldersAndTheRunsKeyFile) {
    MakerKey calm;
    ASSERT_TRUE(zvbundle::ParsePublicKey(zvtest::ReadFile(keys / "calm.pub"), &calm).Ok());
    const std::string user = keys / "config/zorvane/trusted-keys";
    EXPECT_EQ(zvbundle::TrustedKeys::Folders(), (std::vector<std::string>{user, keys / "system"}));
    EXPECT_FALSE(zvbundle::TrustedKeys::IsTrusted(calm.key));
    EXPECT_TRUE(zvbundle::TrustedKeys::IsTrusted(calm.key, keys / "calm.pub"));
    EXPECT_FALSE(zvbundle::TrustedKeys::IsTrusted(calm.key, keys / "other.pub"));
    // A key file that is not named *.pub is not one of the folder's keys.
    ASSERT_TRUE(zvtest::WriteFile(keys / "system/calm.txt", zvtest::ReadFile(keys / "calm.pub")));
    EXPECT_FALSE(zvbundle::TrustedKeys::IsTrusted(calm.key));
    ASSERT_TRUE(zvtest::WriteFile(keys / "system/calm.pub", zvtest::ReadFile(keys / "calm.pub")));
    EXPECT_TRUE(zvbundle::TrustedKeys::IsTrusted(calm.key));
    // Removing the system copy means the last check can succeed only through the user folder.
    unlink((keys / "system/calm.pub").c_str());
    // The parent folder is made first, because mkdir does not create missing parents.
    mkdir((keys / "config/zorvane").c_str(), 0700);
    mkdir(user.c_str(), 0700);
    // A key file that is a FIFO is skipped, not waited on.
    mkfifo((user + "/a.pub").c_str(), 0600);
    ASSERT_TRUE(zvtest::WriteFile(user + "/calm.pub", zvtest::ReadFile(keys / "calm.pub")));
    EXPECT_TRUE(zvbundle::TrustedKeys::IsTrusted(calm.key));
}

// With no manifest the bundle is kMissing. A manifest alone passes but is unsigned. A valid
// signature counts as trusted only when its key is trusted.
TEST_F(SignatureTest, BundleCheckTellsSignedTrustedAndUnsignedApart) {
    zvtest::BundleFixture bundle;
    // No manifest at all: damaged.
    EXPECT_EQ(zvbundle::CheckBundle(bundle.Folder()).result.status, BundleStatus::kMissing);
    ASSERT_TRUE(bundle.WriteManifest());
    auto verdict = zvbundle::CheckBundle(bundle.Folder());
    EXPECT_TRUE(verdict.result.Ok()) << verdict.result.reason;
    EXPECT_FALSE(verdict.isSigned);
    const std::string manifest = zvtest::ReadFile(bundle.Path(zvbundle::kManifestPath));
    ASSERT_TRUE(zvtest::WriteFile(bundle.Path(zvbundle::kSignaturePath), Sign(manifest)));
    verdict = zvbundle::CheckBundle(bundle.Folder());
    EXPECT_TRUE(verdict.result.Ok()) << verdict.result.reason;
    EXPECT_TRUE(verdict.isSigned);
    EXPECT_FALSE(verdict.trusted);
    EXPECT_EQ(verdict.signer.maker, "Calm Works");
    verdict = zvbundle::CheckBundle(bundle.Folder(), keys / "calm.pub");
    EXPECT_TRUE(verdict.trusted);
    // Another key's signature over the same manifest is valid but untrusted.
    ASSERT_TRUE(
        zvtest::WriteFile(bundle.Path(zvbundle::kSignaturePath), Sign(manifest, "other.key")));
    verdict = zvbundle::CheckBundle(bundle.Folder(), keys / "calm.pub");
    EXPECT_TRUE(verdict.isSigned);
    EXPECT_FALSE(verdict.trusted);
    EXPECT_EQ(verdict.signer.maker, "Other Maker");
    // The manifest edited to match a changed file: the signature fails.
    zvtest::BundleFixture::FlipByte(bundle.Path("Resources/installer.ui"), 0);
    std::string remade;
    ASSERT_TRUE(zvbundle::BundleManifest::Make(bundle.Folder(), &remade).Ok());
    ASSERT_TRUE(zvtest::WriteFile(bundle.Path(zvbundle::kManifestPath), remade));
    verdict = zvbundle::CheckBundle(bundle.Folder());
    EXPECT_EQ(verdict.result.status, BundleStatus::kBadSignature);
    EXPECT_EQ(verdict.result.subject, zvbundle::kSignaturePath);
    // The signature swapped for a FIFO: refused at once.
    unlink(bundle.Path(zvbundle::kSignaturePath).c_str());
    mkfifo(bundle.Path(zvbundle::kSignaturePath).c_str(), 0644);
    EXPECT_EQ(zvbundle::CheckBundle(bundle.Folder()).result.status, BundleStatus::kNotRegular);
}

}  // namespace
