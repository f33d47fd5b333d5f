/*
 * Reads the manifest, checks its signature when one exists, then checks the folder against the
 * manifest. The signer's key is looked up among the trusted keys only when the manifest is signed
 * and the folder matches it.
 */
#include "bundlefiles/BundleCheck.h"

#include "bundlefiles/BundleFileReader.h"
#include "bundlefiles/BundleManifest.h"
#include "bundlefiles/TrustedKeys.h"

namespace zvbundle {

BundleVerdict CheckBundle(const std::string& bundleFolder, const std::string& extraTrustedKey) {
    BundleVerdict verdict;
    const BundleFileReader reader(bundleFolder);
    std::string manifest;
    verdict.result = reader.Read(kManifestPath, FileKind::kManifest, &manifest);
    if (!verdict.result.Ok()) {
        return verdict;
    }
    std::string signature;
    const BundleResult read = reader.Read(kSignaturePath, FileKind::kSmallText, &signature);
    if (read.Ok()) {
        verdict.result = VerifyManifest(manifest, signature, &verdict.signer);
        if (!verdict.result.Ok()) {
            verdict.result.subject = kSignaturePath;
            return verdict;
        }
        verdict.isSigned = true;
    } else if (read.status != BundleStatus::kMissing) {
        verdict.result = read;
        return verdict;
    }
    verdict.result = BundleManifest::Verify(bundleFolder, manifest);
    if (verdict.result.Ok() && verdict.isSigned) {
        verdict.trusted = TrustedKeys::IsTrusted(verdict.signer.key, extraTrustedKey);
    }
    return verdict;
}

}  // namespace zvbundle
