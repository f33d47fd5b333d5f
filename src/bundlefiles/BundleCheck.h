// The whole check of a bundle folder: its manifest against every object in
// it, and the manifest's signature when there is one. The installer runs it
// before it loads anything from the bundle.
#pragma once

#include <string>

#include "bundlefiles/BundleSignature.h"
#include "bundlefiles/BundleStatus.h"

namespace zvbundle {

struct BundleVerdict {
    BundleResult result;  // kOk: whole (signed or not)
    bool isSigned = false;
    bool trusted = false;  // the signer's key is a trusted one
    MakerKey signer;
};

// Checks bundleFolder (the folder holding "installer" and "Resources").
// extraTrustedKey: a public key file trusted for this run ("" for none).
BundleVerdict CheckBundle(const std::string& bundleFolder, const std::string& extraTrustedKey = "");

}  // namespace zvbundle
