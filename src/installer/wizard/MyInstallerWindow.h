// MyInstallerWindow: the installer's only window and its controller.
//
// It is built from the interface description "installer.ui" together with
// its two buttons, its title field, its page area and the six page views, and
// runs the wizard's page state machine:
//
//   mode 0 welcome -> (1 agreement, when "EULA.rtf" or the user's language's
//   "EULA_<language>.rtf" exists) -> 2 user choice
//   -> 3 progress -> 4 finished / not finished;   5 no plug-in.
//
// The window and its pages are laid out by Qt layouts: the window keeps the
// size of the interface description while the texts fit it and grows where
// a page, its title or its buttons need more room (a longer translation,
// larger fonts). Controls that code adds to a page go through MyAppendToPage.
// The window title and every text come from the string tables.
//
// On the progress page the installation worker (MyInstallWorker, its own
// thread) runs while the main thread keeps the window responsive and moves
// the bar.
//
// The program ends through ZvApplication::Terminate with its exit status
// (MyExitStatus): 0 installed, 1 failed, 3 declined or cancelled. The
// secondary button (and Escape where it is shown) and closing the window end
// the program at once, except during the installation: closing the window
// then asks to confirm, and SIGINT, SIGTERM and SIGHUP do the same without
// asking; the worker stops at its next safe point and the program ends once
// it has removed its temporary folders.
#pragma once

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hosts/ZvScreenSaverUse.h"
#include "installer/engine/MyBundleCheck.h"
#include "installer/engine/MyInstallWorker.h"

class MyAgreeView;
class MyChooseView;
class MyFinishedView;
class MyNoFlashView;
class MyProgressView;
class MyTitleView;
class ZvModalSession;

class MyInstallerWindow : public QMainWindow {
    Q_OBJECT

  public:
    enum Mode : std::int32_t {
        kModeWelcome = 0,
        kModeAgreement = 1,
        kModeChooseUser = 2,
        kModeProgress = 3,
        kModeFinished = 4,  // finished or not finished
        kModeNoFlash = 5,
    };

    explicit MyInstallerWindow(QWidget* parent = nullptr);
    // Waits for a worker that is still running, so that it never writes into
    // a destroyed window.
    ~MyInstallerWindow() override;

    // Finishing actions and environment checks.
    void openPrefPanel();
    // Makes the module the screen saver and opens the host's settings;
    // answers whether that worked (else failure says why).
    bool SetPreference(std::string* failure = nullptr);
    // The finished page's sentence on the screen-saver host of this session.
    static QString HostSentence(bool allUsers);
    void showReadme();
    // Page switches.
    void setTitleView();
    void setAgreeView();
    // Whether the bundle has a licence for the user's language or a common
    // one (MyLocalizedResource).
    static bool IsExistingEULA();
    void setChooseUserView();
    void setProgressView();
    void setNoFlashView();
    static bool CheckFlashPlugin();

    // Puts the background picture of "bg.bin" behind the window's content.
    Q_INVOKABLE void awakeFromNib();
    // Centres the window, shows the first page and the window.
    Q_INVOKABLE void applicationDidFinishLaunching();

    // Starts the installation the progress page waits for: the engine's
    // FileExtractFunction on a thread of its own, for the user's choice.
    void FileExtractFunction();
    // The installation engine the window drives; its state, for the
    // finishing actions and for tests.
    const MyInstallWorker& Worker() const { return m_worker; }

    // State, for the finishing actions and for tests.
    std::int32_t CurrentMode() const { return m_nCurrentMode; }
    QWidget* CurrentPage() const { return m_lpPreView; }
    // The installed module's name and path; empty until the worker has
    // finished.
    QString ModuleName() const;
    QString InstalledPath() const;
    // The note on the user-choice page about a module already installed for
    // the choice; empty when there is none.
    QString ExistingModuleNote() const;

    // Stops the installation without asking, as closing the window does once
    // confirmed, or ends the program with status 3 before it has started.
    // Called for SIGINT, SIGTERM and SIGHUP.
    void StopOnSignal(int signalNumber);

    // Test seam: answers the question "stop the installation?" instead of
    // asking the user (null: ask).
    static void SetCloseConfirmationForTests(std::function<bool()> answer);

  public slots:
    void pressedButton1();
    void pressedButton2();

  protected:
    // Closing the window ends the program instead, in every mode; during the
    // installation only once the user has confirmed.
    void closeEvent(QCloseEvent* event) override;

  private:
    void ConnectOutlets();
    void SwitchPage(QWidget* page, std::int32_t mode, const char* titleKey);
    void SetUpButton(QAbstractButton* button, const char* titleKey, bool enabled,
                     const char* keyEquivalent);
    void HideButton(QAbstractButton* button);
    void PressKeyEquivalent();
    void Redraw();
    void FitToContent();
    void DescribeControls();
    void PressEscape();
    void RunWorkerAndWait();
    void ShowProgress();
    void ShowResultPage();
    void CenterOnMainScreen();
    void Terminate(int status);
    void StopAndEnd(const char* why);
    int StatusOfAnEndNow() const;
    bool ConfirmStop();
    void UpdateExistingModuleNote();
    bool BundleCheckPassed();
    void OnBundleCheckTick();

    // Outlets, filled from the interface description.
    QAbstractButton* idButton1 = nullptr;
    QAbstractButton* idButton2 = nullptr;
    QWidget* idParentView = nullptr;
    QLabel* idTextPageTitle = nullptr;
    MyAgreeView* idViewAgree = nullptr;
    MyChooseView* idViewChooseUser = nullptr;
    MyFinishedView* idViewFinished = nullptr;
    MyNoFlashView* idViewNoFlash = nullptr;
    MyProgressView* idViewProgress = nullptr;
    MyTitleView* idViewTitle = nullptr;

    // Main thread only.
    QWidget* m_lpPreView = nullptr;
    std::int32_t m_nCurrentMode = 0;
    QWidget* m_lpPageStore = nullptr;  // holds the pages that are not shown
    ZvModalSession* m_lpSession = nullptr;
    bool m_bOutletsConnected = false;
    bool m_bTerminated = false;
    QElapsedTimer m_progressShown;   // when the bar was last updated
    bool m_bEndAfterWorker = false;  // a confirmed close or a signal: no last page
    QLabel* m_lpExistingNote = nullptr;
    QSize m_describedSize;        // the window's size in the interface description
    MyBundleCheck m_bundleCheck;  // started once the welcome page shows
    bool m_bAllUsers = false;     // the choice on the user-choice page
    // Last, so that it is destroyed first: its destructor waits for a worker
    // thread that is still running, before the pages it reports to go.
    MyInstallWorker m_worker;
};
