/*
 * Verifies the running bundle once and keeps the verdict in one process-wide State, which every
 * static accessor reads. Check finds the Resources folder, takes its parent as the bundle folder
 * and hands it to CheckFolder. CheckFolder records the verdict, keeps the manifest text only when
 * the bundle is whole, and decides whether the window may still show. Until Check or CheckFolder
 * runs, the defaults stand: unchecked, whole, window allowed and no listed digests.
 */
#include "installer/engine/MyBundleTrust.h"

#include <sstream>
#include <vector>

#include "bundlefiles/BundleFileReader.h"
#include "bundlefiles/BundleManifest.h"
#include "filelib/zrmFile.h"
#include "platform/files.h"
#include "platform/places.h"

namespace {

// Default values are what an unchecked bundle reports; Reset puts them back by assigning a fresh
// State.
struct State {
    bool checked = false;
    bool mayShowWindow = true;
    zvbundle::BundleVerdict verdict;
    std::string manifest;  // the text verified, when the bundle is whole
};

// A function-local static, so there is one State per process, built on first use.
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

// Reads the manifest again and collects every failing file, not just the first. It answers false
// when the manifest cannot be read, or when any failure is a window file or a malformed entry.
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
        // Without a Resources folder nothing in the bundle can be vouched for, so the window is
        // refused too.
        State& state = TheState();
        state.checked = true;
        state.mayShowWindow = false;
        state.verdict.result = zvbundle::BundleResult::Fail(
            zvbundle::BundleStatus::kMissing, "Resources", "Resources folder cannot be found");
        return;
    }
    std::string folder = resources;
    // Drops the last path component: "/a/b/Resources" becomes "/a/b". A path with no '/' is kept
    // whole, since rfind gives npos.
    folder = folder.substr(0, folder.rfind('/'));
    CheckFolder(folder, extraTrustedKey);
}

void MyBundleTrust::CheckFolder(const std::string& bundleFolder,
                                const std::string& extraTrustedKey) {
    State& state = TheState();
    state.checked = true;
    state.verdict = zvbundle::CheckBundle(bundleFolder, extraTrustedKey);
    // Cleared first, so a later check that fails leaves no earlier text for ListedDigest to read.
    state.manifest.clear();
    if (state.verdict.result.Ok()) {
        zvbundle::BundleFileReader(bundleFolder)
            .Read(zvbundle::kManifestPath, zvbundle::FileKind::kManifest, &state.manifest);
    }
    // The && chain stops at the first false test, so WindowFilesWhole re-reads the manifest only
    // when the signature, the manifest and their own entries are not the cause.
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

std::string MyBundleTrust::ListedDigest(const std::string& relative) {
    // A file line: "file <sha256 hex> <size> <mode octal> <path>", the path
    // being the rest of the line.
    std::istringstream lines(TheState().manifest);
    std::string line;
    while (std::getline(lines, line)) {
        // Finds the fourth space, after which the path begins. For "file abc 12 644 a b" the
        // spaces fall at 4, 8, 11 and 15, so the path compared is "a b", spaces included.
        std::size_t field = 0;
        std::size_t pathStart = 0;
        for (int spaces = 0; spaces < 4 && field != std::string::npos; ++spaces) {
            field = line.find(' ', field == 0 && spaces == 0 ? 0 : field + 1);
            pathStart = field;
        }
        // Lines with fewer than four spaces, or not starting with "file ", are skipped.
        if (field == std::string::npos || line.rfind("file ", 0) != 0 ||
            line.compare(pathStart + 1, std::string::npos, relative) != 0) {
            continue;
        }
        // The digest runs from index 5 to the next space: "abc" in the example above.
        return line.substr(5, line.find(' ', 5) - 5);
    }
    // A damaged or unchecked bundle has no stored manifest, so it falls through to here.
    return std::string();
}

std::string MyBundleTrust::DamageReason() {
    if (IsWhole()) {
        return std::string();
    }
    return TheState().verdict.result.reason;
}
