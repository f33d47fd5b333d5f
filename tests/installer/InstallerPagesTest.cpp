// The page state machine: titles, buttons, keys and transitions, the
// environment checks that choose the pages, and the program's end.
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "InstallerFixture.h"
#include "installer/wizard/MyNoFlashView.h"
#include "platform/places.h"
#include "platform/qt/ZvStringTable.h"
#include "widgets/ZRClickableImageView.h"

namespace {

using Mode = MyInstallerWindow::Mode;

// Every test starts from the whole bundle, adds or removes resources, then calls Load(); several
// tests call Load() again in a loop, and the later load reflects the files as they are at that
// moment.
class InstallerPagesTest : public InstallerFixture {
  protected:
    // Runs before each test body, so a case that must lack a file (a licence, a read-me,
    // requirements.txt) removes it after this point.
    void SetUp() override {
        InstallerFixture::SetUp();
        AddWholeBundle();
    }

    // The state of one button: its title, whether it can be pressed, and
    // whether Return presses it.
    struct ButtonState {
        QString title;
        // Uses isHidden() rather than isVisible(): it reads the button's own hidden flag, so the
        // check does not depend on whether the window or the page holding it is shown.
        bool shown;
        bool enabled;
    };
    static ButtonState StateOf(const QAbstractButton* button) {
        return {button->text(), !button->isHidden(), button->isEnabled()};
    }
    // Checks one page against the English string table: the mode, the title and the first button,
    // which must always be shown and enabled. A null button2Key means the second button must be
    // both hidden and disabled, not merely one of them. SCOPED_TRACE puts the title key on every
    // failure, so a walk over several pages says which page failed.
    void ExpectPage(Mode mode, const char* titleKey, const char* button1Key,
                    const char* button2Key) {
        SCOPED_TRACE(titleKey);
        EXPECT_EQ(Window()->CurrentMode(), mode);
        EXPECT_EQ(Title(), English(titleKey));
        const ButtonState one = StateOf(Button1());
        EXPECT_TRUE(one.shown && one.enabled);
        EXPECT_EQ(one.title, English(button1Key));
        const ButtonState two = StateOf(Button2());
        if (button2Key == nullptr) {
            EXPECT_FALSE(two.shown);
            EXPECT_FALSE(two.enabled);
        } else {
            EXPECT_TRUE(two.shown && two.enabled);
            EXPECT_EQ(two.title, English(button2Key));
        }
        // The page area holds exactly the current page, shown.
        QWidget* area = Child<QWidget>("idParentView");
        // Direct children only, so the widgets inside a page are not counted. A page left behind
        // in the area after a transition would make the size 2 and fail here.
        const QList<QWidget*> pages = area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(pages.size(), 1);
        EXPECT_EQ(pages.front(), Window()->CurrentPage());
        EXPECT_FALSE(pages.front()->isHidden());
    }
    // Return reaches the pages only through an active window, as it would for a user. The
    // assertion fails the test if activation does not arrive while qWaitForWindowActive waits.
    void ActivateWindow() {
        Window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    }
    // The key goes to the window, not to a chosen child, so whichever widget takes Return on the
    // current page decides the outcome.
    void PressReturn() { QTest::keyClick(Window(), Qt::Key_Return); }
};

TEST_F(InstallerPagesTest, WalkWithLicenceShowsEveryPageWithItsButtons) {
    AddResource(QStringLiteral("EULA.rtf"), "{\\rtf1\\ansi {\\b Licence} terms\\par}");
    AddRealFileCopy();
    ASSERT_NE(Load(), nullptr);
    EXPECT_TRUE(Window()->isVisible());

    ExpectPage(MyInstallerWindow::kModeWelcome, "titleWelcome", "goNext", nullptr);
    Press1();
    ExpectPage(MyInstallerWindow::kModeAgreement, "titleAgreement", "agree", "notAgree");
    // The licence was loaded as formatted text.
    auto* licence = Child<QTextEdit>("idAgreeTextView");
    // The RTF group "{\b Licence}" loses its bold markup in toPlainText(), so "Licence terms"
    // proves that the text was parsed as RTF and not shown as raw source.
    EXPECT_EQ(licence->toPlainText().trimmed(), QStringLiteral("Licence terms"));
    EXPECT_FALSE(licence->isHidden());
    Press1();
    ExpectPage(MyInstallerWindow::kModeChooseUser, "titleChooseUser", "goNext", "abort");
    EXPECT_EQ(Child<QAbstractButton>("idChkCurrUser")->text(), English("textCurrUser"));
    EXPECT_EQ(Child<QAbstractButton>("idChkAllUser")->text(), English("textAllUsers"));
    Install(false);
    ExpectPage(MyInstallerWindow::kModeFinished, "titleFinished", "finished", nullptr);
    // Reaching the finished page must not end the program by itself.
    EXPECT_EQ(m_terminations, 0);
    // The progress page was shown in between, with both buttons hidden.
    ASSERT_FALSE(m_modeSamples.empty());
    EXPECT_EQ(m_modeSamples.front(), MyInstallerWindow::kModeProgress);
}

TEST_F(InstallerPagesTest, WithoutLicenceTheWelcomePageLeadsToTheChoice) {
    ASSERT_NE(Load(), nullptr);
    // No licence was added here, so the agreement page is skipped and the first press on the
    // welcome page lands on the choice.
    EXPECT_FALSE(Window()->IsExistingEULA());
    Press1();
    ExpectPage(MyInstallerWindow::kModeChooseUser, "titleChooseUser", "goNext", "abort");
}

TEST_F(InstallerPagesTest, LicenceAsAnRtfdFolderCountsAsPresent) {
    // EULA.rtf is created as a folder holding TXT.rtf, and it must still count as a licence and be
    // read from the inner file.
    ASSERT_TRUE(QDir().mkpath(Resources() + QStringLiteral("/EULA.rtf")));
    ASSERT_TRUE(WriteFile(Resources() + QStringLiteral("/EULA.rtf/TXT.rtf"),
                          "{\\rtf1 Folder licence\\par}"));
    ASSERT_NE(Load(), nullptr);
    EXPECT_TRUE(Window()->IsExistingEULA());
    Press1();
    EXPECT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeAgreement);
    EXPECT_EQ(Child<QTextEdit>("idAgreeTextView")->toPlainText().trimmed(),
              QStringLiteral("Folder licence"));
}

TEST_F(InstallerPagesTest, ReturnPressesNextButNeverAgrees) {
    AddResource(QStringLiteral("EULA.rtf"), "{\\rtf1 Terms\\par}");
    ASSERT_NE(Load(), nullptr);
    ActivateWindow();
    // On the welcome page Return acts as "goNext" and moves on to the agreement page.
    PressReturn();
    ASSERT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeAgreement);
    // Two further Returns on the agreement page must neither agree nor press "notAgree", which
    // would have counted a termination.
    PressReturn();
    PressReturn();
    EXPECT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeAgreement);
    EXPECT_EQ(m_terminations, 0);
    Press1();
    EXPECT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeChooseUser);
}

TEST_F(InstallerPagesTest, SecondaryButtonEndsTheProgramWhereverItIsShown) {
    AddResource(QStringLiteral("EULA.rtf"), "{\\rtf1 Terms\\par}");
    // For each page the count is reset and the window loaded again, then the first button is
    // pressed until the page is reached: once for the agreement page, twice for the choice.
    for (Mode mode : {MyInstallerWindow::kModeAgreement, MyInstallerWindow::kModeChooseUser}) {
        SCOPED_TRACE(mode);
        m_terminations = 0;
        ASSERT_NE(Load(), nullptr);
        while (Window()->CurrentMode() != mode) {
            Press1();
        }
        // The second button is "notAgree" on the agreement page and "abort" on the choice; either
        // must end the program exactly once.
        Button2()->click();
        EXPECT_EQ(m_terminations, 1);
    }
}

TEST_F(InstallerPagesTest, ClosingTheWindowEndsTheProgramInsteadOfClosing) {
    ASSERT_NE(Load(), nullptr);
    // close() returning false means the close was refused. The window stays visible, and the end
    // of the program is requested once instead.
    EXPECT_FALSE(Window()->close());
    EXPECT_EQ(m_terminations, 1);
    EXPECT_TRUE(Window()->isVisible());
}

// The page shown when the module's requirement is missing: its texts and its
// help address come from the bundle's string tables; the banner is spoken of
// only when there is one.
TEST_F(InstallerPagesTest, MissingRequirementPageTextsLinkAndBanner) {
    const QString demoLink = QStringLiteral("https://www.jwz.org/xscreensaver/");
    struct Case {
        const char* name;
        bool demoTables;
        bool bannerPicture;
        const char* language;
        QString title;
        QString text;
        QString link;  // empty: neither banner nor link offers one
        bool banner;
    };
    const QString demoText = QStringLiteral(
        "Driftwood runs inside a screen-saver host (XScreenSaver, mate-screensaver or "
        "xfce4-screensaver), and none is installed on this computer. Install XScreenSaver (on "
        "Debian and Ubuntu, the package \u201cxscreensaver\u201d), then run this installer again.");
    // Order matters: the demo tables, once installed, stay in place for the later cases, so the
    // case using the installer's own tables must come first.
    const Case cases[] = {
        {"installer's own tables: no address, so no banner and no link", false, true, "en_US",
         English("titleNoFlash"), English("textNoFlash"), QString(), false},
        {"demo tables with a banner picture", true, true, "en_US",
         QStringLiteral("A Screen-Saver Host Is Required"),
         demoText + QStringLiteral("\n\nClick the picture below to open XScreenSaver\u2019s home "
                                   "page."),
         demoLink, true},
        {"demo tables without a banner picture", true, false, "en_US",
         QStringLiteral("A Screen-Saver Host Is Required"), demoText, demoLink, false},
        {"demo tables in Japanese", true, false, "ja_JP",
         QStringLiteral("\u30b9\u30af\u30ea\u30fc\u30f3\u30bb\u30fc\u30d0\u30fc\u30db\u30b9\u30c8"
                        "\u304c\u5fc5\u8981\u3067\u3059"),
         QString(), demoLink, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.demoTables) {
            UseDemoStringTables();
        }
        // Tables are loaded again when the locale changes: a look-up in
        // another locale makes the next one read the files just put there.
        QLocale::setDefault(QLocale::c());
        ZvStringTable::Localized("titleNoFlash");
        QLocale::setDefault(QLocale(QString::fromLatin1(c.language)));
        // The banner picture is removed for every case, so a picture saved for one case never
        // reaches the next.
        QFile::remove(Resources() + QStringLiteral("/flashBanner.png"));
        if (c.bannerPicture) {
            QImage picture(200, 80, QImage::Format_RGB32);
            picture.fill(Qt::red);
            ASSERT_TRUE(picture.save(Resources() + QStringLiteral("/flashBanner.png")));
        }
        // Names a program that cannot be found, so the requirement check fails and Load() opens
        // the missing-requirement page.
        AddRequirements("no-such-program-zv\n");
        ASSERT_NE(Load(), nullptr);
        // Reset after Load(), so only the press of the button below is counted.
        m_terminations = 0;
        EXPECT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeNoFlash);
        EXPECT_EQ(Title(), c.title);
        auto* text = Child<QLabel>("idNoFlashText");
        auto* banner = Child<ZRClickableImageView>("idFlashBanner");
        auto* link = Child<QLabel>("idNoFlashLink");
        ASSERT_TRUE(text && banner && link);
        // The Japanese case leaves its text empty; there only a non-empty label is required.
        if (!c.text.isEmpty()) {
            EXPECT_EQ(text->text(), c.text);
        }
        EXPECT_FALSE(text->text().isEmpty());
        EXPECT_EQ(!banner->isHidden(), c.banner);
        // A text that speaks of a picture only beside the picture.
        const bool speaksOfPicture = text->text().contains(QStringLiteral("picture")) ||
                                     text->text().contains(QStringLiteral("\u753b\u50cf"));
        // A mention of the picture (matched by either substring) must appear exactly when the
        // banner is shown.
        EXPECT_EQ(speaksOfPicture, c.banner);
        if (c.banner) {
            // The loaded pixmap matches the 200 by 80 picture saved for this case.
            EXPECT_EQ(banner->pixmap().size(), QSize(200, 80));
            EXPECT_EQ(banner->linkedURL(), c.link);
            EXPECT_TRUE(link->isHidden());
        } else if (!c.link.isEmpty()) {
            EXPECT_FALSE(link->isHidden());
            EXPECT_TRUE(
                link->text().contains(QStringLiteral("href=\"") + c.link + QLatin1Char('"')))
                << link->text().toStdString();
            EXPECT_TRUE(link->openExternalLinks());
        } else {
            EXPECT_TRUE(link->isHidden());
        }
        // Only "quit" is offered.
        EXPECT_FALSE(Button2()->isVisible());
        // The only button is "quit", so pressing it ends the program once.
        Press1();
        EXPECT_EQ(m_terminations, 1);
    }
}

// What the bundle says its module needs, against what is there.
TEST_F(InstallerPagesTest, RequirementCheckTable) {
    struct Case {
        const char* name;
        const char* list;  // null: no requirements.txt
        bool met;
    };
    // "@BIN@" is replaced with the test's Bin() folder before writing. A trailing slash asks for a
    // folder, so a file at that path fails. "{local-data}" resolves to the local library, not the
    // user's, which is why the plug-in present only under the user's data does not count.
    const Case cases[] = {
        {"none named", nullptr, true},
        {"an empty list", "# nothing\n\n", true},
        {"one program of two present", "zv-missing-tool\nzv-present-tool\n", true},
        {"none present", "zv-missing-tool\nzv-other-missing-tool\n", false},
        {"a program that is not executable", "zv-plain-file\n", false},
        {"an absolute path present", "/nowhere/zv\n@BIN@/zv-plain-file\n", true},
        {"an absolute folder path given a file", "@BIN@/zv-plain-file/\n", false},
        {"the old plug-in folder, present", "{local-data}/Internet Plug-Ins/Flash Player.plugin/\n",
         true},
        {"the old plug-in folder, a file there", "{local-data}/Internet Plug-Ins/zv-file/\n",
         false},
        {"the old plug-in folder, only in the user's data",
         "{local-data}/Internet Plug-Ins/User Only.plugin/\n", false},
        {"a relative path never satisfies", "bin/zv-present-tool\n", false},
        {"a path leading out with ..", "{local-data}/../local/Internet Plug-Ins/\n", false},
        {"a screen-saver host (the fixture's XScreenSaver)", "{screen-saver-host}\n", true},
    };
    // The present tool is an executable script; the plain file has the same kind of location but
    // cannot be run, so it must not satisfy a requirement.
    ASSERT_TRUE(WriteScript(Bin() + QStringLiteral("/zv-present-tool"), "exit 0\n"));
    ASSERT_TRUE(WriteFile(Bin() + QStringLiteral("/zv-plain-file"), "not a program"));
    ASSERT_TRUE(
        QDir().mkpath(LocalLibrary() + QStringLiteral("/Internet Plug-Ins/Flash Player.plugin")));
    ASSERT_TRUE(WriteFile(LocalLibrary() + QStringLiteral("/Internet Plug-Ins/zv-file"), "x"));
    ASSERT_TRUE(
        QDir().mkpath(UserLibrary() + QStringLiteral("/Internet Plug-Ins/User Only.plugin")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed each time, so the case with a null list really has no requirements.txt, and no
        // list carries over into the next case.
        QFile::remove(Resources() + QStringLiteral("/requirements.txt"));
        if (c.list != nullptr) {
            AddRequirements(QByteArray(c.list).replace("@BIN@", Bin().toUtf8()));
        }
        ASSERT_NE(Load(), nullptr);
        // The check's result and the page chosen at load must agree: met opens the welcome page,
        // unmet opens the missing-requirement page.
        EXPECT_EQ(Window()->CheckFlashPlugin(), c.met);
        EXPECT_EQ(Window()->CurrentMode(),
                  c.met ? MyInstallerWindow::kModeWelcome : MyInstallerWindow::kModeNoFlash);
    }
}

// The kind "a screen-saver host": any of the hosts that run modules.
TEST_F(InstallerPagesTest, ScreenSaverHostRequirementTakesAnyHost) {
    // PATH holds only the test's Bin() folder, so no host installed elsewhere on the machine can
    // satisfy the check.
    ScopedEnv path("PATH", Bin());
    ASSERT_TRUE(QFile::remove(Bin() + QStringLiteral("/xscreensaver")));
    AddRequirements("{screen-saver-host}\n");
    const struct {
        const char* program;  // put on PATH; null: none
        bool met;
    } cases[] = {{nullptr, false},
                 {"mate-screensaver", true},
                 {"xfce4-screensaver", true},
                 {"xscreensaver", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program != nullptr ? c.program : "no host");
        // All three hosts are cleared for every case, so exactly the one program named, or none,
        // is present.
        for (const char* host : {"mate-screensaver", "xfce4-screensaver", "xscreensaver"}) {
            QFile::remove(Bin() + QLatin1Char('/') + QLatin1String(host));
        }
        if (c.program != nullptr) {
            ASSERT_TRUE(
                WriteScript(Bin() + QLatin1Char('/') + QLatin1String(c.program), "exit 0\n"));
        }
        ASSERT_NE(Load(), nullptr);
        EXPECT_EQ(Window()->CheckFlashPlugin(), c.met);
    }
}

TEST_F(InstallerPagesTest, ReadmeBoxIsTickedAndEnabledExactlyWhenThereIsAReadme) {
    struct Case {
        const char* file;  // null: no read-me
        bool ticked;
    };
    for (const Case& c : {Case{"readme.rtf", true}, Case{"Readme.rtf", true},
                          Case{"README.RTF", true}, Case{nullptr, false}}) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "none");
        // Removes every RTF, the licence included. Both patterns are listed because a name filter
        // may be case-sensitive on this platform.
        for (const QString& old :
             QDir(Resources()).entryList({QStringLiteral("*.rtf"), QStringLiteral("*.RTF")})) {
            QFile::remove(Resources() + QLatin1Char('/') + old);
        }
        if (c.file != nullptr) {
            AddResource(QString::fromLatin1(c.file), "{\\rtf1 Read me\\par}");
        }
        ASSERT_NE(Load(), nullptr);
        auto* readme = Child<QCheckBox>("idChkViewReadme");
        EXPECT_EQ(readme->isChecked(), c.ticked);
        // The box must be enabled exactly when it is ticked, and both happen only when a read-me
        // exists, whatever the case of its name.
        EXPECT_EQ(readme->isEnabled(), c.ticked);
        EXPECT_EQ(readme->text(), English("textShowReadme"));
        EXPECT_EQ(Child<QCheckBox>("idChkSetSaver")->text(), English("textSetSaver"));
    }
}

TEST_F(InstallerPagesTest, TextsFollowTheLocaleAndAMissingKeyShowsTheKey) {
    QLocale::setDefault(QLocale(QStringLiteral("ja_JP")));
    ASSERT_NE(Load(), nullptr);
    EXPECT_EQ(Title(), QStringLiteral("ようこそ"));
    EXPECT_EQ(Button1()->text(), QStringLiteral("続ける(&C)"));

    // A second bundle without string tables.
    const QString bare = Root() + QStringLiteral("/bare");
    ASSERT_TRUE(QDir().mkpath(bare + QStringLiteral("/Resources")));
    ASSERT_TRUE(QFile::copy(Resources() + QStringLiteral("/installer.ui"),
                            bare + QStringLiteral("/Resources/installer.ui")));
    // Points later loads at the bare bundle, which holds installer.ui but no string tables.
    BundleSetMainBundlePath(bare.toUtf8().constData());
    ASSERT_NE(Load(), nullptr);
    // With no tables, every text falls back to its key, including mnemonic-bearing buttons and
    // check boxes.
    EXPECT_EQ(Title(), QStringLiteral("titleWelcome"));
    EXPECT_EQ(Button1()->text(), QStringLiteral("goNext"));
    EXPECT_EQ(Child<QAbstractButton>("idChkAllUser")->text(), QStringLiteral("textAllUsers"));
}

TEST_F(InstallerPagesTest, WindowIsCentredOnTheWholeMainScreen) {
    ASSERT_NE(Load(), nullptr);
    // Placed by the size the window had then, before any frame was added.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = Window()->frameGeometry();
    // Centred with the window's own size, then compared with the frame's corner. For example, a
    // 1920-wide screen and a 620-wide window give x = (1920 - 620) / 2 = 650; the tolerance of 1
    // allows for the halving of an odd difference.
    EXPECT_NEAR(frame.x(), screen.x() + (screen.width() - Window()->width()) / 2, 1);
    EXPECT_NEAR(frame.y(), screen.y() + (screen.height() - Window()->height()) / 2, 1);
}

}  // namespace
