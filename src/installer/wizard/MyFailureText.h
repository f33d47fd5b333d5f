// MyFailureText: the not-finished page's reason, in the user's language,
// from the worker's cause and details (the string tables' "reason..." keys).
#pragma once

#include <QString>

#include "installer/engine/MyInstallWorker.h"

class MyFailureText {
  public:
    // One or two sentences for cause; empty for Cause::None.
    static QString Text(MyInstallWorker::Cause cause, const std::string& subject,
                        const std::string& detail);
    // The same for the failure the worker recorded.
    static QString Text(const MyInstallWorker& worker);
};
