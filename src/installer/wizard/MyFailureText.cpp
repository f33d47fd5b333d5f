/*
 * Builds the localized failure sentence for a cause by filling the placeholders of its "reason..."
 * string with subject or detail. Both are taken as UTF-8. The three right causes also get the hint
 * sentence appended after a space. The second Text reads cause, subject and detail from the
 * worker.
 */
#include "installer/wizard/MyFailureText.h"

#include "platform/qt/ZvStringTable.h"

namespace {

QString Utf8(const std::string& text) {
    // The explicit length takes all of the string's bytes, whatever they contain.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A right that was not given: the sentence for it, then the hint that the
// current user's installation needs none.
QString WithRightHint(const QString& sentence) {
    // The two sentences are joined by a single space, e.g. "Refused." + " " + hint.
    return sentence + QLatin1Char(' ') + ZvStringTable::Localized("reasonRightHint");
}

}  // namespace

QString MyFailureText::Text(MyInstallWorker::Cause cause, const std::string& subject,
                            const std::string& detail) {
    using Cause = MyInstallWorker::Cause;
    switch (cause) {
        case Cause::None:
            return QString();
        case Cause::DamagedFile:
            return ZvStringTable::Localized("reasonDamagedFile").arg(Utf8(subject));
        case Cause::Destination:
            // Two-argument arg fills %1 with subject and %2 with detail.
            return ZvStringTable::Localized("reasonDestination").arg(Utf8(subject), Utf8(detail));
        case Cause::RightRefused:
            return WithRightHint(ZvStringTable::Localized("reasonRightRefused"));
        case Cause::RightCancelled:
            return WithRightHint(ZvStringTable::Localized("reasonRightCancelled"));
        case Cause::RightUnavailable:
            return WithRightHint(
                ZvStringTable::Localized("reasonRightUnavailable").arg(Utf8(detail)));
        case Cause::CopyFailed:
            return ZvStringTable::Localized("reasonCopyFailed").arg(Utf8(detail));
        case Cause::NoSpace:
            return ZvStringTable::Localized("reasonNoSpace").arg(Utf8(subject));
        // Other, and any value not listed, fall out of the switch to "reasonOther" with the
        // detail.
        case Cause::Other:
            break;
    }
    return ZvStringTable::Localized("reasonOther").arg(Utf8(detail));
}

QString MyFailureText::Text(const MyInstallWorker& worker) {
    return Text(worker.FailureCause(), worker.FailureSubject(), worker.FailureDetail());
}
