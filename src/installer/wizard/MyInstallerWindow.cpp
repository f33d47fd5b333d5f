// MyInstallerWindow: outlets, page switches, buttons and the progress wait.
#include "installer/wizard/MyInstallerWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <string>

#include "installer/engine/MyBundleTrust.h"
#include "installer/engine/MyExitStatus.h"
#include "installer/engine/MyModuleLocation.h"
#include "installer/engine/MyRunLog.h"
#include "installer/engine/MyStopSignals.h"
#include "installer/wizard/MyAgreeView.h"
#include "installer/wizard/MyChooseView.h"
#include "installer/wizard/MyFailureText.h"
#include "installer/wizard/MyFinishedView.h"
#include "installer/wizard/MyFocusFrame.h"
#include "installer/wizard/MyNoFlashView.h"
#include "installer/wizard/MyPageLayout.h"
#include "installer/wizard/MyProgressView.h"
#include "installer/wizard/MyTitleView.h"
#include "platform/qt/ZvApplication.h"
#include "platform/qt/ZvModalSession.h"
#include "platform/qt/ZvStringTable.h"

namespace {

// Key equivalents are kept on the buttons themselves.
const char kKeyEquivalent[] = "zvKeyEquivalent";
const char kReturnKey[] = "\r";

std::function<bool()> g_confirmForTests;

template <class T>
void Find(QObject* root, T*& outlet, const char* name) {
    if (outlet == nullptr) {
        outlet = root->findChild<T*>(QString::fromLatin1(name));
    }
}

}  // namespace

MyInstallerWindow::MyInstallerWindow(QWidget* parent) : QMainWindow(parent) {
    m_lpPageStore = new QWidget(this);
    m_lpPageStore->setObjectName(QStringLiteral("zvPageStore"));
    m_lpPageStore->hide();
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &MyInstallerWindow::PressKeyEquivalent);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &MyInstallerWindow::PressEscape);
    new MyStopSignals([this](int number) { StopOnSignal(number); }, this);
    new MyFocusFrame(this);
}

MyInstallerWindow::~MyInstallerWindow() {
    m_worker.Join();
}

// Fills the outlets from the loaded interface, once, and wires the buttons.
void MyInstallerWindow::ConnectOutlets() {
    if (m_bOutletsConnected) {
        return;
    }
    m_bOutletsConnected = true;
    Find(this, idButton1, "idButton1");
    Find(this, idButton2, "idButton2");
    Find(this, idParentView, "idParentView");
    Find(this, idTextPageTitle, "idTextPageTitle");
    Find(this, idViewAgree, "idViewAgree");
    Find(this, idViewChooseUser, "idViewChooseUser");
    Find(this, idViewFinished, "idViewFinished");
    Find(this, idViewNoFlash, "idViewNoFlash");
    Find(this, idViewProgress, "idViewProgress");
    Find(this, idViewTitle, "idViewTitle");
    m_describedSize = size();
    setWindowTitle(ZvStringTable::Localized("titleWindow"));
    if (idButton1 != nullptr) {
        connect(idButton1, &QAbstractButton::clicked, this, &MyInstallerWindow::pressedButton1);
    }
    if (idButton2 != nullptr) {
        connect(idButton2, &QAbstractButton::clicked, this, &MyInstallerWindow::pressedButton2);
    }
    // Pages wait out of sight until they are switched in: the page area holds
    // exactly one page at a time.
    for (QWidget* page :
         std::initializer_list<QWidget*>{idViewAgree, idViewChooseUser, idViewFinished,
                                         idViewNoFlash, idViewProgress, idViewTitle}) {
        if (page != nullptr && page != m_lpPreView) {
            page->hide();
            page->setParent(m_lpPageStore);
        }
    }
}

void MyInstallerWindow::SwitchPage(QWidget* page, std::int32_t mode, const char* titleKey) {
    ConnectOutlets();
    if (m_lpPreView != nullptr) {
        m_lpPreView->hide();
        m_lpPreView->setParent(m_lpPageStore);
    }
    if (page != nullptr && idParentView != nullptr) {
        page->setParent(idParentView);
        if (QLayout* area = idParentView->layout()) {
            area->addWidget(page);
        } else {
            page->setGeometry(idParentView->rect());
        }
        page->show();
    }
    m_nCurrentMode = mode;
    m_lpPreView = page;
    if (idTextPageTitle != nullptr) {
        idTextPageTitle->setText(ZvStringTable::Localized(titleKey));
        idTextPageTitle->setHidden(false);
    }
}

// Grows the window where the page, its title or its buttons need more room
// than the described size gives; never shrinks it below that size.
void MyInstallerWindow::FitToContent() {
    if (!m_describedSize.isValid()) {
        m_describedSize = size();
    }
    const QSize needed = MyNeededWindowSize(this, m_describedSize);
    setMinimumSize(needed);
    if (needed.width() > width() || needed.height() > height()) {
        resize(needed.expandedTo(size()));
    }
}

// Gives the button its title (null: unchanged), enables and shows it or
// disables and hides it, and sets its key equivalent (null: unchanged).
void MyInstallerWindow::SetUpButton(QAbstractButton* button, const char* titleKey, bool enabled,
                                    const char* keyEquivalent) {
    if (button == nullptr) {
        return;
    }
    if (titleKey != nullptr) {
        button->setText(ZvStringTable::Localized(titleKey));
        button->setAccessibleDescription(
            ZvStringTable::Localized((std::string(titleKey) + "Description").c_str()));
    }
    button->setEnabled(enabled);
    button->setHidden(!enabled);
    if (keyEquivalent != nullptr) {
        button->setProperty(kKeyEquivalent, QString::fromLatin1(keyEquivalent));
        if (auto* push = qobject_cast<QPushButton*>(button)) {
            push->setDefault(std::strcmp(keyEquivalent, kReturnKey) == 0);
        }
    }
}

void MyInstallerWindow::HideButton(QAbstractButton* button) {
    SetUpButton(button, nullptr, false, nullptr);
}

// Return (or Enter) presses the button whose key equivalent it is, when that
// button can be pressed.
void MyInstallerWindow::PressKeyEquivalent() {
    for (QAbstractButton* button : {idButton1, idButton2}) {
        if (button != nullptr && button->isEnabled() && button->isVisible() &&
            button->property(kKeyEquivalent).toString() == QLatin1String(kReturnKey)) {
            button->click();
            return;
        }
    }
}

// Escape presses the secondary button wherever it is shown.
void MyInstallerWindow::PressEscape() {
    if (idButton2 != nullptr && idButton2->isEnabled() && idButton2->isVisible()) {
        idButton2->click();
    }
}

void MyInstallerWindow::Redraw() {
    FitToContent();
    if (QWidget* content = centralWidget()) {
        content->update();
    }
}

void MyInstallerWindow::setTitleView() {
    SwitchPage(idViewTitle, kModeWelcome, "titleWelcome");
    SetUpButton(idButton1, "goNext", true, kReturnKey);
    HideButton(idButton2);
    Redraw();
}

void MyInstallerWindow::setAgreeView() {
    SwitchPage(idViewAgree, kModeAgreement, "titleAgreement");
    // Return must not agree to the licence.
    SetUpButton(idButton1, "agree", true, "");
    SetUpButton(idButton2, "notAgree", true, nullptr);
    Redraw();
    // The licence is read first: Space and Page Down scroll it, and agreeing
    // takes Tab, a click or the button's mnemonic.
    if (QWidget* text = idViewAgree != nullptr
                            ? idViewAgree->findChild<QWidget*>(QStringLiteral("idAgreeTextView"))
                            : nullptr) {
        text->setFocus(Qt::OtherFocusReason);
    }
}

void MyInstallerWindow::setChooseUserView() {
    SwitchPage(idViewChooseUser, kModeChooseUser, "titleChooseUser");
    SetUpButton(idButton1, "goNext", true, kReturnKey);
    SetUpButton(idButton2, "abort", true, nullptr);
    UpdateExistingModuleNote();
    Redraw();
}

QString MyInstallerWindow::ExistingModuleNote() const {
    return m_lpExistingNote != nullptr && !m_lpExistingNote->isHidden() ? m_lpExistingNote->text()
                                                                        : QString();
}

// Under the two choices: whether a module of this bundle's name is already
// installed for the chosen one, with its version, and that it will be
// replaced. Kept up to date as the choice changes.
void MyInstallerWindow::UpdateExistingModuleNote() {
    if (idViewChooseUser == nullptr) {
        return;
    }
    if (m_lpExistingNote == nullptr) {
        m_lpExistingNote = new QLabel(idViewChooseUser);
        m_lpExistingNote->setObjectName(QStringLiteral("idTextExistingModule"));
        m_lpExistingNote->setWordWrap(true);
        m_lpExistingNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        MyAppendToPage(idViewChooseUser, m_lpExistingNote);
        for (const char* name : {"idChkAllUser", "idChkCurrUser"}) {
            if (auto* box = idViewChooseUser->findChild<QAbstractButton*>(QLatin1String(name))) {
                connect(box, &QAbstractButton::toggled, this,
                        &MyInstallerWindow::UpdateExistingModuleNote);
            }
        }
    }
    std::string version;
    const std::string folder = MyModuleLocation::BundleModuleFolder(&version);
    const std::string path =
        MyModuleLocation::InstalledPath(idViewChooseUser->IsCheckedAllUser(), folder);
    if (path.empty() || MyModuleLocation::KindAt(path) != MyModuleLocation::Kind::Module) {
        m_lpExistingNote->hide();
        return;
    }
    const QString installed = QString::fromStdString(MyModuleLocation::InstalledVersion(path));
    const QString name = QString::fromStdString(folder.substr(0, folder.rfind('.')));
    const QString text =
        installed.isEmpty() ? ZvStringTable::Localized("textAlreadyInstalledNoVersion").arg(name)
                            : ZvStringTable::Localized("textAlreadyInstalled").arg(name, installed);
    m_lpExistingNote->setText(text);
    m_lpExistingNote->show();
    FitToContent();
}

void MyInstallerWindow::setNoFlashView() {
    SwitchPage(idViewNoFlash, kModeNoFlash, "titleNoFlash");
    SetUpButton(idButton1, "quit", true, kReturnKey);
    HideButton(idButton2);
    Redraw();
}

void MyInstallerWindow::setProgressView() {
    SwitchPage(idViewProgress, kModeProgress, "titleProgress");
    HideButton(idButton1);
    HideButton(idButton2);
    Redraw();
    if (m_worker.IsStarted()) {
        return;  // one installation per run
    }
    RunWorkerAndWait();
    if (m_bEndAfterWorker && !m_bTerminated) {
        // A confirmed close or a signal: the worker has stopped (or finished
        // a copy it had begun) and removed its temporary folders.
        m_worker.Join();
        Terminate(StatusOfAnEndNow());
    }
    if (m_bTerminated) {
        return;  // the program has ended; no last page
    }
    if (idViewProgress != nullptr) {
        if (m_worker.IsInstallNoErr()) {
            idViewProgress->SetStatusText(ZvStringTable::Localized("statusDone"));
        }
        idViewProgress->SetBarValue(m_worker.ProgressPercent());  // full only when installed
    }
    ShowResultPage();
}

// The bar and the status line under it, from the worker's counters.
void MyInstallerWindow::ShowProgress() {
    // At most one update every 50 ms: the bar moves smoothly and the main
    // thread stays idle between updates.
    constexpr qint64 kProgressIntervalMs = 50;
    if (idViewProgress == nullptr ||
        (m_progressShown.isValid() && m_progressShown.elapsed() < kProgressIntervalMs)) {
        return;
    }
    m_progressShown.start();
    // The status first: whoever sees the bar move reads what it stands for.
    switch (m_worker.CurrentPhase()) {
        case MyInstallWorker::Phase::Starting:  // its first work is unpacking
        case MyInstallWorker::Phase::Unpacking:
            idViewProgress->SetStatusText(ZvStringTable::Localized("statusUnpacking"));
            break;
        case MyInstallWorker::Phase::Copying:
            idViewProgress->SetStatusText(ZvStringTable::Localized("statusCopying")
                                              .arg(QString::fromUtf8(m_worker.ModuleFolderUtf8())));
            break;
        case MyInstallWorker::Phase::Done:
            break;
    }
    idViewProgress->SetBarValue(m_worker.ProgressPercent());
}

void MyInstallerWindow::FileExtractFunction() {
    m_worker.Start(m_bAllUsers);
}

// Starts the worker and keeps the window responsive, moving the bar, until
// the worker has finished or the session was ended (the program ending).
void MyInstallerWindow::RunWorkerAndWait() {
    ZvModalSession session(this);
    m_lpSession = &session;
    FileExtractFunction();
    for (;;) {
        ShowProgress();
        if (session.Run() != ZvModalSession::kContinue) {
            break;
        }
        // The worker sets the flag last, on every path, so its counters and
        // results are final once it is seen.
        if (m_worker.IsExtractFinished()) {
            break;
        }
    }
    m_lpSession = nullptr;
}

// The finished or the not-finished page, by the outcome seen now.
void MyInstallerWindow::ShowResultPage() {
    if (m_worker.IsInstallNoErr()) {
        if (idViewFinished != nullptr) {
            idViewFinished->ShowUninstallHint(ZvStringTable::Localized("textHowToUninstall"));
            idViewFinished->ShowHostText(HostSentence(m_bAllUsers));
        }
        SwitchPage(idViewFinished, kModeFinished, "titleFinished");
        SetUpButton(idButton1, "finished", true, kReturnKey);
    } else {
        if (idViewFinished != nullptr) {
            idViewFinished->HideAllButtons();
            idViewFinished->ShowFailure(MyFailureText::Text(m_worker),
                                        QString::fromStdString(MyRunLog::Path()));
        }
        SwitchPage(idViewFinished, kModeFinished, "titleNoFinished");
        SetUpButton(idButton1, "quit", true, kReturnKey);
    }
    HideButton(idButton2);
    Redraw();
}

void MyInstallerWindow::pressedButton1() {
    switch (m_nCurrentMode) {
        case kModeWelcome:
            if (!BundleCheckPassed()) {
                break;
            }
            if (IsExistingEULA()) {
                setAgreeView();
            } else {
                setChooseUserView();
            }
            break;
        case kModeAgreement:
            setChooseUserView();
            break;
        case kModeChooseUser:
            if (!BundleCheckPassed()) {
                break;
            }
            m_bAllUsers = idViewChooseUser != nullptr && idViewChooseUser->IsCheckedAllUser();
            setProgressView();
            break;
        case kModeProgress:
        case kModeFinished:
            if (std::string failure; idViewFinished != nullptr &&
                                     idViewFinished->IsCheckedSetSaver() &&
                                     !SetPreference(&failure)) {
                // Said on the page instead of ending; Done again ends.
                idViewFinished->HideSetSaver();
                idViewFinished->ShowFailure(ZvStringTable::Localized("textUseNowFailed")
                                                .arg(QString::fromStdString(failure)),
                                            QString());
                break;
            }
            if (idViewFinished != nullptr && idViewFinished->IsCheckedViewReadme()) {
                showReadme();
            }
            Terminate(m_worker.IsInstallNoErr() ? kExitInstalled : kExitFailed);
            break;
        case kModeNoFlash:
            Terminate(kExitFailed);
            break;
        default:
            break;
    }
}

void MyInstallerWindow::pressedButton2() {
    Terminate(kExitCancelled);
}

void MyInstallerWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (m_nCurrentMode == kModeProgress && m_worker.IsStarted() && !m_worker.IsExtractFinished()) {
        if (!m_bEndAfterWorker && ConfirmStop()) {
            StopAndEnd("the window was closed during the installation");
        }
        return;
    }
    Terminate(StatusOfAnEndNow());
}

// Before the installation has ended the user has cancelled; after, the
// outcome tells.
int MyInstallerWindow::StatusOfAnEndNow() const {
    if (!m_worker.IsExtractFinished()) {
        return kExitCancelled;
    }
    return m_worker.IsInstallNoErr() ? kExitInstalled
           : m_worker.WasStopped()   ? kExitCancelled
                                     : kExitFailed;
}

void MyInstallerWindow::StopOnSignal(int signalNumber) {
    MyRunLog::Write("signal " + std::to_string(signalNumber) + " received");
    if (m_nCurrentMode == kModeProgress && m_worker.IsStarted() && !m_worker.IsExtractFinished()) {
        StopAndEnd("an interrupting signal arrived during the installation");
        return;
    }
    if (m_bEndAfterWorker) {
        return;  // already stopping
    }
    Terminate(StatusOfAnEndNow());
}

// Asks the worker to stop; the progress page ends the program once the
// worker has finished, without a last page.
void MyInstallerWindow::StopAndEnd(const char* why) {
    if (!m_bEndAfterWorker) {
        MyRunLog::Write(std::string("stop asked: ") + why);
    }
    m_bEndAfterWorker = true;
    m_worker.RequestStop();
}

bool MyInstallerWindow::ConfirmStop() {
    if (g_confirmForTests) {
        return g_confirmForTests();
    }
    QMessageBox box(QMessageBox::Warning, ZvStringTable::Localized("titleConfirmStop"),
                    ZvStringTable::Localized("textConfirmStop"), QMessageBox::NoButton, this);
    QPushButton* stop =
        box.addButton(ZvStringTable::Localized("stopInstall"), QMessageBox::DestructiveRole);
    QPushButton* goOn =
        box.addButton(ZvStringTable::Localized("continueInstall"), QMessageBox::RejectRole);
    stop->setAccessibleDescription(ZvStringTable::Localized("stopInstallDescription"));
    goOn->setAccessibleDescription(ZvStringTable::Localized("continueInstallDescription"));
    box.setDefaultButton(goOn);
    box.setEscapeButton(goOn);
    box.exec();
    return box.clickedButton() == stop;
}

void MyInstallerWindow::SetCloseConfirmationForTests(std::function<bool()> answer) {
    g_confirmForTests = std::move(answer);
}

void MyInstallerWindow::Terminate(int status) {
    m_bTerminated = true;
    if (m_lpSession != nullptr) {
        m_lpSession->Stop();
    }
    const std::string reason = m_worker.FailureReason();
    MyRunLog::Write("outcome: exit status " + std::to_string(status) +
                    (status == kExitFailed && !reason.empty() ? " (" + reason + ")" : ""));
    ZvApplication::Terminate(status);
}

// Names and descriptions that a screen reader speaks for the controls whose
// own text does not say what they are or do. The buttons get theirs with
// their titles (SetUpButton).
void MyInstallerWindow::DescribeControls() {
    struct Description {
        const char* object;
        const char* nameKey;  // null: the control's own text names it
        const char* descriptionKey;
    };
    static const Description kDescriptions[] = {
        {"idTextPageTitle", nullptr, "a11yPageTitleDescription"},
        {"idViewText", nullptr, "a11yWelcomeTextDescription"},
        {"idAgreeTextView", "a11yLicence", "a11yLicenceDescription"},
        {"idChkCurrUser", nullptr, "a11yCurrUserDescription"},
        {"idChkAllUser", nullptr, "a11yAllUsersDescription"},
        {"idProgressIndicator", "a11yProgress", "a11yProgressDescription"},
        {"idChkSetSaver", nullptr, "a11ySetSaverDescription"},
        {"idChkViewReadme", nullptr, "a11yShowReadmeDescription"},
        {"idNoFlashText", nullptr, "a11yNoFlashTextDescription"},
        {"idFlashBanner", "textNoFlashLink", "a11yBannerDescription"},
        {"idNoFlashLink", "textNoFlashLink", "a11yBannerDescription"},
    };
    for (const Description& d : kDescriptions) {
        auto* control = findChild<QWidget*>(QLatin1String(d.object));
        if (control == nullptr) {
            continue;
        }
        if (d.nameKey != nullptr) {
            control->setAccessibleName(ZvStringTable::Localized(d.nameKey));
        }
        control->setAccessibleDescription(ZvStringTable::Localized(d.descriptionKey));
    }
}

void MyInstallerWindow::CenterOnMainScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    // The whole screen, not only the part left free by panels and docks.
    const QRect s = screen->geometry();
    const QRect w = frameGeometry();
    const float x =
        std::fmaf(static_cast<float>(s.width() - w.width()), 0.5f, static_cast<float>(s.x()));
    const float y =
        std::fmaf(static_cast<float>(s.height() - w.height()), 0.5f, static_cast<float>(s.y()));
    move(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

void MyInstallerWindow::applicationDidFinishLaunching() {
    ConnectOutlets();
    // After the pages have woken: the banner's link is set by then.
    DescribeControls();
    FitToContent();
    CenterOnMainScreen();
    m_nCurrentMode = kModeWelcome;
    // A damaged bundle's requirements list is not trusted: its damage is
    // reported from the welcome page instead.
    if (!MyBundleTrust::IsWhole() || CheckFlashPlugin()) {
        setTitleView();
    } else {
        setNoFlashView();
    }
    show();
    raise();
    activateWindow();
    // The bundle is checked while the welcome page shows; a damaged one
    // leads straight to the not-finished page.
    if (m_nCurrentMode == kModeWelcome) {
        m_bundleCheck.Start();
        auto* tick = new QTimer(this);
        connect(tick, &QTimer::timeout, this, [this, tick] {
            if (m_bundleCheck.IsDone()) {
                tick->stop();
                tick->deleteLater();
                OnBundleCheckTick();
            }
        });
        tick->start(50);
    }
}

// The check has ended while a page before the installation shows: a failed
// check ends the wizard on the not-finished page.
void MyInstallerWindow::OnBundleCheckTick() {
    if (m_nCurrentMode == kModeWelcome || m_nCurrentMode == kModeAgreement ||
        m_nCurrentMode == kModeChooseUser) {
        BundleCheckPassed();
    }
}

// Waits for the bundle check (a read of the bundle's archives, well under a
// second for a module of thousands of files) and answers
// whether it passed; a failure shows the not-finished page. A check never
// started (a window driven without applicationDidFinishLaunching) runs now.
bool MyInstallerWindow::BundleCheckPassed() {
    if (m_worker.IsExtractFinished()) {
        return false;  // already failed
    }
    if (!m_bundleCheck.IsStarted()) {
        m_bundleCheck.Start();
    }
    const MyBundleCheck::Result& result = m_bundleCheck.Wait();
    if (result.passed) {
        m_worker.SetPlan(result.plan);
        return true;
    }
    m_worker.FailBeforeStart(result.cause, result.subject, result.reason, result.reason);
    ShowResultPage();
    return false;
}

QString MyInstallerWindow::ModuleName() const {
    return m_worker.IsExtractFinished() ? QString::fromUtf8(m_worker.ModuleNameUtf8()) : QString();
}

QString MyInstallerWindow::InstalledPath() const {
    return m_worker.IsExtractFinished() ? QString::fromUtf8(m_worker.InstalledPathUtf8())
                                        : QString();
}
