#include "installer/engine/MyBundleTrust.h"

#include <vector>

#include "bundlefiles/BundleFileReader.h"
#include "bundlefiles/BundleManifest.h"
#include "filelib/zrmFile.h"
#include "platform/files.h"
#include "platform/places.h"

namespace {

struct State {
    bool checked = false;
    bool mayShowWindow = true;
    zvbundle::BundleVerdict verdict;
};

State& TheState() {
    static State state;
    return state;
}

// Files the window loads before it can show the not-finished page.
bool IsWindowFile(const std::string& subject) {
    using zvbundle::FileKind;
    const FileKind kind = zvbundle::KindOfName(subject);
    return kind == FileKind::kStringTable || kind == FileKind::kInterface ||
           kind == FileKind::kPicture || subject == "Resources/bg.bin";
}

bool WindowFilesWhole(const std::string& bundleFolder) {
    std::string manifest;
    if (!zvbundle::BundleFileReader(bundleFolder)
             .Read(zvbundle::kManifestPath, zvbundle::FileKind::kManifest, &manifest)
             .Ok()) {
        return false;
    }
    std::vector<zvbundle::BundleResult> all;
    zvbundle::BundleManifest::Verify(bundleFolder, manifest, &all);
    for (const zvbundle::BundleResult& failure : all) {
        if (IsWindowFile(failure.subject) || failure.status == zvbundle::BundleStatus::kMalformed) {
            return false;
        }
    }
    return true;
}

}  // namespace

void MyBundleTrust::Check(const std::string& extraTrustedKey) {
    FSRef ref;
    char resources[kPathBufSize];
    if (!zrmGetResourcesPath(&ref, nullptr) ||
        FSRefMakePath(&ref, resources, sizeof(resources)) != kNoErr) {
        State& state = TheState();
        state.checked = true;
        state.mayShowWindow = false;
        state.verdict.result = zvbundle::BundleResult::Fail(
            zvbundle::BundleStatus::kMissing, "Resources", "Resources folder cannot be found");
        return;
    }
    std::string folder = resources;
    folder = folder.substr(0, folder.rfind('/'));
    CheckFolder(folder, extraTrustedKey);
}

void MyBundleTrust::CheckFolder(const std::string& bundleFolder,
                                const std::string& extraTrustedKey) {
    State& state = TheState();
    state.checked = true;
    state.verdict = zvbundle::CheckBundle(bundleFolder, extraTrustedKey);
    const zvbundle::BundleStatus status = state.verdict.result.status;
    // A bad signature or manifest vouches for nothing; otherwise the window
    // may show when the files it loads are whole.
    state.mayShowWindow =
        state.verdict.result.Ok() || (status != zvbundle::BundleStatus::kBadSignature &&
                                      status != zvbundle::BundleStatus::kMalformed &&
                                      state.verdict.result.subject != zvbundle::kManifestPath &&
                                      state.verdict.result.subject != zvbundle::kSignaturePath &&
                                      WindowFilesWhole(bundleFolder));
}

void MyBundleTrust::Reset() {
    TheState() = State();
}

bool MyBundleTrust::IsChecked() {
    return TheState().checked;
}

bool MyBundleTrust::IsWhole() {
    return !TheState().checked || TheState().verdict.result.Ok();
}

bool MyBundleTrust::MayShowWindow() {
    return TheState().mayShowWindow;
}

const zvbundle::BundleVerdict& MyBundleTrust::Verdict() {
    return TheState().verdict;
}

std::string MyBundleTrust::DamageReason() {
    if (IsWhole()) {
        return std::string();
    }
    return TheState().verdict.result.reason;
}
