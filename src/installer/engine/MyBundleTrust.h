// MyBundleTrust: the running bundle's manifest and signature, checked once at
// start-up before anything is loaded from the bundle (MyBundleTrust::Check
// from main), and what the rest of the installer needs to know of it:
//
// - whether the bundle is whole (every file as the manifest lists it,
//   nothing added, the signature valid when there is one);
// - whether the window may still be shown to report damage: only when the
//   manifest and signature hold and none of the files the window loads
//   (interface description, string tables, pictures, background) is among
//   the damaged ones;
// - who signed it, and whether that key is trusted, for the welcome page and
//   --require-signature.
//
// In-process tests that never call Check see an unchecked bundle, which
// every accessor treats as whole and unsigned.
#pragma once

#include <string>

#include "bundlefiles/BundleCheck.h"

class MyBundleTrust {
  public:
    // Checks the bundle of the running program; extraTrustedKey is a public
    // key file trusted for this run ("" for none).
    static void Check(const std::string& extraTrustedKey);
    // Checks bundleFolder instead (tests).
    static void CheckFolder(const std::string& bundleFolder, const std::string& extraTrustedKey);
    // Forgets the result (tests).
    static void Reset();

    static bool IsChecked();
    static bool IsWhole();
    static bool MayShowWindow();
    static const zvbundle::BundleVerdict& Verdict();
    // The SHA-256 (lowercase hex) the checked manifest lists for the file
    // relative (to the bundle folder); "" when the bundle was not checked,
    // is damaged or lists no such file.
    static std::string ListedDigest(const std::string& relative);
    // Why the bundle is damaged, in plain English; "" when whole.
    static std::string DamageReason();
};
