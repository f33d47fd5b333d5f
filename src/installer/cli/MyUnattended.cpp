/*
 * Runs the installation and the licence display without any widget. Install goes through a fixed
 * sequence: bundle integrity and signature, the module's requirement, the licence, then the
 * install plan. Each step can end the run with its exit status before anything is unpacked. It
 * then starts a bundle check and the install worker together, with the worker's copy step blocked
 * on the check's result, and drives a Qt event loop whose 100 ms timer redraws progress and quits
 * once the worker has finished. Failures go to standard error and the run log, ending in one
 * outcome line. ShowLicense reads the licence RTF and prints its paragraphs as plain text.
 */
#include "installer/cli/MyUnattended.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QString>
#include <QTimer>
#include <cstdio>
#include <string>

#include "installer/cli/MyCommandLine.h"
#include "installer/engine/MyActiveModule.h"
#include "installer/engine/MyBundleCheck.h"
#include "installer/engine/MyBundleTrust.h"
#include "installer/engine/MyExitStatus.h"
#include "installer/engine/MyInstallPlan.h"
#include "installer/engine/MyInstallWorker.h"
#include "installer/engine/MyLocalizedResource.h"
#include "installer/engine/MyOutputTee.h"
#include "installer/engine/MyRequirementCheck.h"
#include "installer/engine/MyRunLog.h"
#include "installer/engine/MyStopSignals.h"
#include "rtf/RtfReader.h"

namespace {

// How often, in milliseconds, the progress line is redrawn and the worker is polled for its end.
constexpr int kProgressTickMs = 100;

// Writes to standard error, and the same line into the log.
void Report(const std::string& line) {
    std::fprintf(stderr, "installer: %s\n", line.c_str());
    MyRunLog::Write(line);
}

// Every failing exit of Install ends here: the reason, the log's path when there is one, and a
// last outcome line with the status. The status is also returned, for the caller to pass on.
int FailWithLog(const std::string& reason, int status) {
    Report(reason);
    const std::string log = MyRunLog::Path();
    if (!log.empty()) {
        std::fprintf(stderr, "installer: the log of this run is %s\n", log.c_str());
    }
    MyRunLog::Write("outcome: exit status " + std::to_string(status));
    return status;
}

// The bundle's manifest and signature, and what --require-signature asks.
int CheckTrust(const MyCommandLine& options) {
    // Damage is checked first, so the signature verdict is only read for a bundle found whole.
    if (!MyBundleTrust::IsWhole()) {
        return FailWithLog("this installer is damaged: " + MyBundleTrust::DamageReason() +
                               ". Nothing was installed; download the installer again",
                           kExitFailed);
    }
    const zvbundle::BundleVerdict& verdict = MyBundleTrust::Verdict();
    // The signer is logged whether or not a signature is required, so the log of any run records
    // it.
    if (verdict.isSigned) {
        MyRunLog::Write("signature: made by " + verdict.signer.maker + ", key " +
                        verdict.signer.fingerprint +
                        (verdict.trusted ? ", trusted" : ", not a trusted key"));
    } else {
        MyRunLog::Write("signature: none (unsigned bundle)");
    }
    // kExitInstalled here means only that the check passed and the installation may go on.
    if (!options.requireSignature) {
        return kExitInstalled;
    }
    if (!verdict.isSigned) {
        return FailWithLog(
            "this installer is not signed, and --require-signature asks for a signed one; "
            "nothing was installed",
            kExitFailed);
    }
    if (!verdict.trusted) {
        return FailWithLog("this installer is signed by " + verdict.signer.maker + " (key " +
                               verdict.signer.fingerprint +
                               "), a key that is not trusted here; trust it with --trusted-key "
                               "FILE or in ~/.config/zorvane/trusted-keys/. Nothing was installed",
                           kExitFailed);
    }
    return kExitInstalled;
}

// One progress line, redrawn in place on a terminal.
class ProgressLine {
  public:
    // Drawing is off when quiet or when fd is not a terminal, so redirected output gets no
    // carriage-return lines.
    ProgressLine(bool quiet, int fd) : m_fd(fd), m_on(!quiet && ::isatty(fd) == 1) {}

    void Draw(const MyInstallWorker& worker) {
        if (!m_on) {
            return;
        }
        // Decimal megabytes: 2,500,000 bytes show as 2.5.
        constexpr double kMegabyte = 1e6;
        const bool copying = worker.CurrentPhase() == MyInstallWorker::Phase::Copying;
        const std::string what =
            copying ? std::string("Copying ") + worker.ModuleFolderUtf8() : "Unpacking";
        // Padded, so that a shorter line covers a longer one drawn before.
        ::dprintf(m_fd, "\r%-40.40s %8.1f of %.1f MB (%3.0f%%)", what.c_str(),
                  static_cast<double>(worker.BytesDoneInPhase()) / kMegabyte,
                  static_cast<double>(worker.BytesTotal()) / kMegabyte, worker.ProgressPercent());
        // Records that the line holds text, so End knows whether a newline is needed.
        m_drawn = true;
    }

    // Ends the redrawn line with a newline so that later output starts on a line of its own;
    // nothing is printed when no line was ever drawn.
    void End() {
        if (m_on && m_drawn) {
            ::dprintf(m_fd, "\n");
        }
    }

  private:
    int m_fd;
    bool m_on;
    bool m_drawn = false;
};

// The document's paragraphs as UTF-8 lines.
std::string PlainText(const RtfDocument& document) {
    // Runs within a paragraph are joined with nothing between them, and each paragraph ends with
    // one newline. The text is converted to UTF-8 once, at the end; an empty document gives an
    // empty string.
    QString text;
    for (const RtfParagraph& paragraph : document.paragraphs) {
        for (const RtfRun& run : paragraph.runs) {
            text += QString::fromStdU16String(run.text);
        }
        text += QLatin1Char('\n');
    }
    return text.toStdString();
}

}  // namespace

int MyUnattended::Install(const MyCommandLine& options, int argc, char** argv) {
    // Created first, because the timer and the event loop below need it; a core application needs
    // no display.
    QCoreApplication app(argc, argv);
    MyRunLog::Write(std::string("unattended installation for ") +
                    (options.allUsers ? "all users" : "the current user"));
    // Any result other than kExitInstalled has already been reported and logged, and becomes the
    // exit status.
    const int trust = CheckTrust(options);
    if (trust != kExitInstalled) {
        return trust;
    }
    if (!MyRequirementCheck::IsSatisfiedByBundle()) {
        return FailWithLog("the module's required plug-in is not installed", kExitFailed);
    }
    MyRunLog::Write("requirement check: passed");
    // The licence must be accepted explicitly; without acceptance the run ends as wrong usage
    // (status 2), not as a failure.
    if (MyBundleHasLicense()) {
        if (!options.acceptLicense) {
            return FailWithLog(
                "this bundle has a licence: read it with --show-license, then accept it "
                "with --accept-license",
                kExitUsage);
        }
        MyRunLog::Write("licence: accepted on the command line");
    } else {
        MyRunLog::Write("licence: none in the bundle");
    }

    // The bundle is checked beside the unpacking, and must have passed
    // before anything is copied into place.
    const MyInstallPlan plan = MyInstallPlan::Make();
    // An unusable plan ends the run before the check or the worker is started.
    if (!plan.IsUsable()) {
        return FailWithLog("the installation failed: " + plan.problem, kExitFailed);
    }
    MyBundleCheck bundleCheck;
    // Started before the worker, so the check runs while the worker unpacks.
    bundleCheck.Start(plan);
    MyInstallWorker worker;
    worker.SetPlan(plan);
    // The worker calls this gate before copying. Wait blocks until the check has its result, and
    // the cause, subject and reason are handed back, so a failed check becomes the worker's
    // failure.
    worker.SetCopyGate(
        [&bundleCheck](MyInstallWorker::Cause* cause, std::string* subject, std::string* reason) {
            const MyBundleCheck::Result& result = bundleCheck.Wait();
            *cause = result.cause;
            *subject = result.subject;
            *reason = result.reason;
            return result.passed;
        });
    bool signalled = false;
    // On a signal the handler logs it, marks the run and asks the worker to stop. The worker ends
    // in its own time, and the event loop is still left through the timer.
    MyStopSignals stopSignals([&](int number) {
        MyRunLog::Write("signal " + std::to_string(number) + " received: stopping");
        signalled = true;
        worker.RequestStop();
    });
    // Standard output, the copy tool's included, goes into the log (and, unless
    // quiet, to the terminal); the progress line only to the terminal.
    MyOutputTee tee(!options.quiet);
    // The progress line goes to the terminal descriptor the tee kept aside, so it stays out of the
    // log.
    ProgressLine progress(options.quiet, tee.OriginalFd());
    QTimer tick;
    // Each tick both redraws and checks whether the worker is done, so the event loop ends once
    // extraction has finished.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        progress.Draw(worker);
        if (worker.IsExtractFinished()) {
            app.quit();
        }
    });
    tick.start(kProgressTickMs);
    worker.Start(options.allUsers);
    app.exec();
    // Join waits for the worker to end completely before its results are read. The last Draw shows
    // the final counts before End closes the line.
    worker.Join();
    progress.Draw(worker);
    progress.End();

    if (worker.IsInstallNoErr()) {
        if (!options.quiet) {
            std::printf("Installed %s\n", worker.InstalledPathUtf8());
        }
        // Making the module the current screen saver is tried only after a successful
        // installation; its failure leaves the module installed and gives status 4.
        if (options.useNow) {
            const ZvUseOutcome used = MyActiveModule::Make(
                worker.ModuleNameUtf8(), worker.InstalledPathUtf8(), options.allUsers);
            if (!used.Ok()) {
                const std::string text = MyActiveModule::FailureText(used, worker.ModuleNameUtf8());
                std::fprintf(stderr, "installer: %s\n", text.c_str());
                MyRunLog::Write("not made the current screen saver: " + text);
                MyRunLog::Write("outcome: exit status 4 (installed, not made the screen saver)");
                return kExitNotMadeCurrent;
            }
            MyRunLog::Write("made the current screen saver of " + used.host);
        }
        MyRunLog::Write("outcome: exit status 0 (installed)");
        return kExitInstalled;
    }
    // The run counts as cancelled when the worker says it stopped, or when a signal came and no
    // failure reason was recorded. A failure with a reason is still reported as a failure, even if
    // a signal arrived.
    if (worker.WasStopped() || (signalled && worker.FailureReason().empty())) {
        return FailWithLog("the installation was stopped; nothing was installed", kExitCancelled);
    }
    const std::string reason = worker.FailureReason();
    // Only a damaged file earns the advice to download the installer again.
    const bool damaged = worker.FailureCause() == MyInstallWorker::Cause::DamagedFile;
    return FailWithLog("the installation failed: " + (reason.empty() ? "no reason known" : reason) +
                           (damaged ? "; download the installer again" : ""),
                       kExitFailed);
}

int MyUnattended::ShowLicense() {
    // An empty path means no licence was found, which is reported as a failure (status 1).
    const QString path = MyLocalizedResource(QStringLiteral("EULA.rtf"));
    if (path.isEmpty()) {
        std::fprintf(stderr, "installer: this bundle has no licence\n");
        return kExitFailed;
    }
    RtfDocument document;
    const RtfReader::Status status =
        RtfReader(RtfReader::LicenceLimits()).ReadFile(path.toStdString(), document);
    if (status == RtfReader::Status::TooLarge) {
        std::fprintf(stderr,
                     "installer: the licence is too large to show: more than %zu KiB or too many "
                     "paragraphs (%s)\n",
                     RtfReader::kLicenceBytes / 1024, path.toUtf8().constData());
        return kExitFailed;
    }
    if (status != RtfReader::Status::Ok) {
        std::fprintf(stderr, "installer: the licence cannot be read (%s)\n",
                     RtfReader::StatusName(status));
        return kExitFailed;
    }
    const std::string text = PlainText(document);
    // fwrite writes the text by its size. Success is status 0, the same value as kExitInstalled.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitInstalled;
}
