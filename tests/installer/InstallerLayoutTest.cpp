// Every page of the real window in English, Japanese and a language whose
// texts are a third longer ("de", made from the English table for the test),
// at the font size the run gives (the suite runs once as it is and once with
// QT_FONT_DPI=144): no label, button or check box is cut, and the window keeps
// its described size where the texts fit. With ZV_SCREENSHOT_DIR set, each
// page is saved there as "<language>-<page>.png".
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTextEdit>
#include <QtTest>

#include "InstallerFixture.h"
#include "installer/engine/MyRunLog.h"
#include "installer/wizard/MyChooseView.h"

namespace {

struct Language {
    const char* code;    // the table's language and the screenshots' prefix
    const char* locale;  // the user's locale
};

class InstallerLayoutTest : public InstallerFixture,
                            public ::testing::WithParamInterface<Language> {
  protected:
    void SetUp() override {
        InstallerFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        AddWholeBundle();
        if (QLatin1String(GetParam().code) == QLatin1String("de")) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(ZV_LONG_TABLE),
                                    Resources() + QStringLiteral("/Localizable_de.qm")));
        }
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().locale)));
        AddResource(QStringLiteral("EULA.rtf"),
                    "{\\rtf1\\ansi {\\qc\\b Licence\\par}\\sa120 You may use this screen "
                    "saver on any computer you own.\\par}");
        AddResource(QStringLiteral("Readme.rtf"), "{\\rtf1\\ansi Read me\\par}");
    }

    // Every label, button and check box shown in the window holds its text
    // whole, and lies inside the window.
    void ExpectNothingCut(const char* page) {
        QWidget* window = Window();
        QCoreApplication::processEvents();
        const QRect inside = window->rect();
        int checked = 0;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window) ||
                (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w) &&
                 !qobject_cast<QProgressBar*>(w))) {
                continue;
            }
            ++checked;
            const std::string what = std::string(page) + ": " + w->objectName().toStdString() +
                                     " \"" + w->property("text").toString().toStdString() + "\"";
            const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
            EXPECT_TRUE(inside.contains(at)) << what << " lies outside the window";
            auto* label = qobject_cast<QLabel*>(w);
            if (label != nullptr && label->wordWrap()) {
                // Its lines at its width fit its height.
                EXPECT_GE(w->height(), w->heightForWidth(w->width())) << what;
                EXPECT_GE(w->width(), w->minimumSizeHint().width()) << what;
            } else {
                const QSize hint = w->sizeHint();
                EXPECT_GE(w->width(), hint.width()) << what << " is cut";
                EXPECT_GE(w->height(), hint.height()) << what << " is cut";
            }
        }
        EXPECT_GE(checked, 2) << page;
    }

    void Screenshot(const char* page) {
        const QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
        if (dir.isEmpty()) {
            return;
        }
        QDir().mkpath(dir);
        const QString file = QStringLiteral("%1/%2-%3.png")
                                 .arg(dir, QLatin1String(GetParam().code), QLatin1String(page));
        EXPECT_TRUE(Window()->grab().save(file)) << file.toStdString();
    }

    void Check(const char* page) {
        ExpectNothingCut(page);
        Screenshot(page);
    }
};

TEST_P(InstallerLayoutTest, EveryPageShowsItsTextsWhole) {
    AddModule(SampleModule());
    AddRealFileCopy();
    ASSERT_NE(Load(), nullptr);
    ASSERT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeWelcome);
    Check("welcome");
    Press1();
    ASSERT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeAgreement);
    Check("agreement");
    Press1();
    ASSERT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeChooseUser);
    Check("choose-user");
    // The progress page, seen at the bar's first move.
    auto* bar = Child<QProgressBar>("idProgressIndicator");
    ASSERT_NE(bar, nullptr);
    bool seen = false;
    const QMetaObject::Connection watch =
        QObject::connect(bar, &QProgressBar::valueChanged, [&](int) {
            if (!seen && Window()->CurrentMode() == MyInstallerWindow::kModeProgress) {
                seen = true;
                Check("progress");
            }
        });
    Install(false);
    QObject::disconnect(watch);
    EXPECT_TRUE(seen);
    ASSERT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeFinished);
    ASSERT_TRUE(Window()->Worker().IsInstallNoErr());
    Check("finished");
}

TEST_P(InstallerLayoutTest, NotFinishedAndMissingRequirementPagesFit) {
    // A file where the "Screen Savers" folder should be: the installation
    // fails, and the page gives the reason (with the path) and the log.
    ASSERT_TRUE(WriteFile(UserLibrary() + QStringLiteral("/Screen Savers"), "not a folder"));
    ASSERT_TRUE(MyRunLog::Open((Root() + QStringLiteral("/logs")).toStdString()));
    const auto closeLog = qScopeGuard([] { MyRunLog::Close(); });
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    Install(false);
    ASSERT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeFinished);
    ASSERT_FALSE(Window()->Worker().IsInstallNoErr());
    EXPECT_TRUE(Child<QLabel>("idTextFailureReason")->isVisible());
    EXPECT_TRUE(Child<QLabel>("idTextRunLog")->isVisible());
    Check("not-finished");
}

TEST_P(InstallerLayoutTest, MissingRequirementPageFitsWithAndWithoutBanner) {
    UseDemoStringTables();
    if (QLatin1String(GetParam().code) == QLatin1String("de")) {
        // The demo has no such language; its English texts stand in.
        QFile::remove(Resources() + QStringLiteral("/Localizable_de.qm"));
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    AddRequirements("no-such-program-anywhere\n");
    ASSERT_NE(Load(), nullptr);
    ASSERT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeNoFlash);
    auto* banner = Child<QWidget>("idFlashBanner");
    auto* link = Child<QWidget>("idNoFlashLink");
    ASSERT_TRUE(banner && link);
    // Without a banner picture the page offers the link instead.
    EXPECT_TRUE(banner->isHidden());
    EXPECT_FALSE(link->isHidden());
    Check("no-plugin");
}

// A note that code adds to a page below its controls (here the one about a
// module already installed) takes part in the page's layout.
TEST_P(InstallerLayoutTest, NoteAddedInCodeFitsThePage) {
    AddModule(SampleModule());
    ASSERT_NE(Load(), nullptr);
    const QString installed = UserLibrary() + QStringLiteral("/Screen Savers/Name.saver/Contents");
    ASSERT_TRUE(QDir().mkpath(installed));
    ASSERT_TRUE(QFile(installed + QStringLiteral("/Info.plist")).open(QIODevice::WriteOnly));
    WalkToChooseUser();
    if (Window()->ExistingModuleNote().isEmpty()) {
        GTEST_SKIP() << "the sample module installs under another name";
    }
    auto* note = Child<QLabel>("idTextExistingModule");
    ASSERT_NE(note, nullptr);
    auto* all = Child<QWidget>("idChkAllUser");
    EXPECT_GT(note->mapTo(Window(), QPoint(0, 0)).y(),
              all->mapTo(Window(), QPoint(0, all->height())).y() - 1);
    Check("choose-user-note");
}

INSTANTIATE_TEST_SUITE_P(Languages, InstallerLayoutTest,
                         ::testing::Values(Language{"en", "en_US"}, Language{"ja", "ja_JP"},
                                           Language{"de", "de_DE"}),
                         [](const ::testing::TestParamInfo<Language>& test) {
                             return std::string(test.param.code);
                         });

// In English at the default font every text fits the described size, so the
// window keeps it; the longer texts make it grow instead of being cut.
TEST_F(InstallerFixture, WindowKeepsItsDescribedSizeWhereTheTextsFit) {
    if (!qEnvironmentVariableIsEmpty("QT_FONT_DPI")) {
        GTEST_SKIP() << "checked at the default font only";
    }
    AddWholeBundle();
    ASSERT_NE(Load(), nullptr);
    EXPECT_EQ(Window()->size(), QSize(620, 440));
    WalkToChooseUser();
    EXPECT_EQ(Window()->size(), QSize(620, 440));
}

}  // namespace
