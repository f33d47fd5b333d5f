// The public keys the user and the administrator trust: every "*.pub" file
// in $XDG_CONFIG_HOME/zorvane/trusted-keys/ (default ~/.config/...) and in
// the system folder, /etc/zorvane/trusted-keys/ (ZORVANE_SYSTEM_TRUSTED_KEYS
// names another, for tests and for deployments that keep keys elsewhere).
// Files that cannot be read or parsed are skipped.
#pragma once

#include <string>
#include <vector>

#include "bundlefiles/BundleSignature.h"

namespace zvbundle {

class TrustedKeys {
  public:
    // The user's folder first, then the system's.
    static std::vector<std::string> Folders();

    // True when key is one of the trusted keys, or the key in extraKeyFile
    // (a public key file given on the command line; "" for none).
    static bool IsTrusted(const PublicKeyBytes& key, const std::string& extraKeyFile = "");
};

}  // namespace zvbundle
