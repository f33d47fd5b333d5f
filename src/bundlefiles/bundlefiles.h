// bundlefiles: what an installer bundle's files are and how they are read.
// One bounded reader for every bundle file (BundleFileReader), the manifest
// of every file with its digest (BundleManifest), makers' Ed25519 keys and
// the manifest's signature (BundleSignature, TrustedKeys), and the whole
// check the installer runs first (BundleCheck). No Qt; statuses
// (BundleStatus) are the error model.
#pragma once

#include "bundlefiles/BundleCheck.h"
#include "bundlefiles/BundleFileReader.h"
#include "bundlefiles/BundleManifest.h"
#include "bundlefiles/BundleSignature.h"
#include "bundlefiles/BundleStatus.h"
#include "bundlefiles/TrustedKeys.h"
