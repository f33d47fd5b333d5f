// The installer from the keyboard and for screen readers: the licence page
// starts on the licence text, which Space and Page Down scroll; Return never
// agrees; every button has a mnemonic, in English and in Japanese; the focus
// is framed visibly; every control has an accessible name and description.
#include <QAbstractButton>
#include <QAccessible>
#include <QImage>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextEdit>
#include <QtTest>
#include <set>

#include "InstallerFixture.h"
#include "installer/cli/MyUnattended.h"
#include "installer/engine/MyLocalizedResource.h"
#include "installer/wizard/MyFocusFrame.h"

namespace {

// A licence long enough to scroll.
QByteArray LongLicence() {
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int i = 1; i <= 120; ++i) {
        rtf += "Clause " + QByteArray::number(i) + ": the terms of this licence.\\par ";
    }
    return rtf + "}";
}

class InstallerKeyboardTest : public InstallerFixture {
  protected:
    void SetUp() override {
        InstallerFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        AddWholeBundle();
        AddResource(QStringLiteral("EULA.rtf"), LongLicence());
        AddResource(QStringLiteral("Readme.rtf"), "{\\rtf1\\ansi Read me\\par}");
    }
    void ToLicence() {
        ASSERT_NE(Load(), nullptr);
        Window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
        Press1();
        ASSERT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeAgreement);
    }
    QTextEdit* Licence() const { return Child<QTextEdit>("idAgreeTextView"); }
    int Scrolled() const { return Licence()->verticalScrollBar()->value(); }
};

TEST_F(InstallerKeyboardTest, LicencePageStartsOnTheTextWhichSpaceAndPageDownScroll) {
    ToLicence();
    ASSERT_EQ(QApplication::focusWidget(), Licence());
    ASSERT_GT(Licence()->verticalScrollBar()->maximum(), 0) << "the licence must scroll";
    EXPECT_EQ(Scrolled(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    const int afterSpace = Scrolled();
    EXPECT_GT(afterSpace, 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    EXPECT_GT(Scrolled(), afterSpace);
    // Neither key agreed.
    EXPECT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeAgreement);
}

TEST_F(InstallerKeyboardTest, ReturnNeverAgreesTabAndMnemonicDo) {
    ToLicence();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeAgreement);
    // Tab leaves the text for the buttons; Return on Agree does not agree.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, Licence());
    QAbstractButton* agree = Button1();
    for (int i = 0; i < 3 && QApplication::focusWidget() != agree; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), agree);
    QTest::keyClick(agree, Qt::Key_Return);
    QTest::keyClick(agree, Qt::Key_Enter);
    EXPECT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeAgreement);
    // Space on the focused Agree does agree, as a click does.
    QTest::keyClick(agree, Qt::Key_Space);
    EXPECT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeChooseUser);
}

TEST_F(InstallerKeyboardTest, AgreeMnemonicAgreesFromTheLicenceText) {
    ToLicence();
    // Through the window, as the keyboard delivers it, so that shortcuts see it.
    QTest::keyClick(Window()->windowHandle(), Qt::Key_A, Qt::AltModifier);
    // A mnemonic presses its button as a short animated click.
    for (int i = 0; i < 50 && Window()->CurrentMode() != MyInstallerWindow::kModeChooseUser; ++i) {
        QTest::qWait(20);
    }
    EXPECT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeChooseUser);
    EXPECT_EQ(m_terminations, 0);
}

TEST_F(InstallerKeyboardTest, FocusedControlIsFramedVisibly) {
    ToLicence();
    auto* frame = Window()->findChild<MyFocusFrame*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Target(), Licence());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* button = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QAbstractButton*>(button));
    EXPECT_EQ(frame->Target(), button);
    ASSERT_TRUE(frame->isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(
        frame->geometry().contains(QRect(button->mapTo(Window(), QPoint(0, 0)), button->size())));
    // The ring is drawn: just outside the button the pixels change when the
    // focus leaves it.
    // (Grabbing lays the window out first; the point is taken after it.)
    const QImage framedImage = Window()->grab().toImage();
    // In device pixels: at 144 dpi the picture is half as large again.
    const qreal ratio = framedImage.devicePixelRatio();
    const QPoint edge =
        (QPointF(button->mapTo(Window(), QPoint(button->width() / 2, -2))) * ratio).toPoint();
    const QColor framed = framedImage.pixelColor(edge);
    Licence()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->Target(), Licence());
    const QColor plain = Window()->grab().toImage().pixelColor(edge);
    EXPECT_NE(framed, plain);
}

// Every button shown on a page has a mnemonic, and no two share one.
class MnemonicTest : public InstallerKeyboardTest,
                     public ::testing::WithParamInterface<const char*> {};

TEST_P(MnemonicTest, EveryButtonOnEveryPageHasItsOwnMnemonic) {
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    AddModule(SampleModule());
    AddRealFileCopy();
    ASSERT_NE(Load(), nullptr);
    const auto expectMnemonics = [this](const char* page) {
        std::set<QChar> used;
        for (QAbstractButton* b : Window()->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(Window())) {
                continue;
            }
            const QString text = b->text();
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            ASSERT_GE(amp, 0) << page << ": " << text.toStdString();
            ASSERT_LT(amp + 1, text.size()) << page << ": " << text.toStdString();
            const QChar key = text.at(amp + 1).toLower();
            EXPECT_TRUE(key.isLetterOrNumber()) << page << ": " << text.toStdString();
            EXPECT_TRUE(used.insert(key).second) << page << ": " << text.toStdString();
            EXPECT_FALSE(QKeySequence::mnemonic(text).isEmpty()) << text.toStdString();
        }
        EXPECT_GE(used.size(), 1u) << page;
    };
    expectMnemonics("welcome");
    Press1();
    expectMnemonics("agreement");
    Press1();
    expectMnemonics("choose-user");
    Install(false);
    ASSERT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeFinished);
    expectMnemonics("finished");
}

INSTANTIATE_TEST_SUITE_P(Languages, MnemonicTest, ::testing::Values("en_US", "ja_JP"));

// What a screen reader hears: a name and a description for every control on
// every page, none of them a bare key of the string table, nor a web address.
class AccessibilityTest : public InstallerKeyboardTest,
                          public ::testing::WithParamInterface<const char*> {
  protected:
    void ExpectDescribed(const char* page) {
        int controls = 0;
        for (QWidget* w : Window()->findChildren<QWidget*>()) {
            const bool control =
                w->focusPolicy() != Qt::NoFocus || qobject_cast<QProgressBar*>(w) != nullptr;
            if (!w->isVisibleTo(Window()) || !control || w->objectName().startsWith("qt_")) {
                continue;
            }
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr) << w->objectName().toStdString();
            const QString name = a->text(QAccessible::Name);
            const QString description = a->text(QAccessible::Description);
            const std::string what = std::string(page) + ": " + w->objectName().toStdString();
            EXPECT_FALSE(name.trimmed().isEmpty()) << what;
            EXPECT_FALSE(description.trimmed().isEmpty()) << what;
            for (const QString& text : {name, description}) {
                EXPECT_FALSE(text.contains(QLatin1String("://")))
                    << what << ": " << text.toStdString();
                EXPECT_FALSE(text.startsWith(QLatin1String("a11y")) ||
                             text.endsWith(QLatin1String("Description")))
                    << what << ": " << text.toStdString();
            }
            ++controls;
        }
        EXPECT_GE(controls, 1) << page;
    }
};

TEST_P(AccessibilityTest, EveryControlHasANameAndADescription) {
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    AddModule(SampleModule());
    AddRealFileCopy();
    ASSERT_NE(Load(), nullptr);
    ExpectDescribed("welcome");
    Press1();
    ExpectDescribed("agreement");
    Press1();
    ExpectDescribed("choose-user");
    auto* bar = Child<QProgressBar>("idProgressIndicator");
    bool seen = false;
    const QMetaObject::Connection watch =
        QObject::connect(bar, &QProgressBar::valueChanged, [&](int) {
            if (!seen && Window()->CurrentMode() == MyInstallerWindow::kModeProgress) {
                seen = true;
                ExpectDescribed("progress");
            }
        });
    Install(false);
    QObject::disconnect(watch);
    EXPECT_TRUE(seen);
    ExpectDescribed("finished");
}

TEST_P(AccessibilityTest, BannerSaysWhatItDoesNotItsAddress) {
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    UseDemoStringTables();
    QImage banner(200, 80, QImage::Format_RGB32);
    banner.fill(Qt::darkBlue);
    ASSERT_TRUE(banner.save(Resources() + QStringLiteral("/flashBanner.png")));
    AddRequirements("no-such-program-anywhere\n");
    ASSERT_NE(Load(), nullptr);
    ASSERT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeNoFlash);
    auto* view = Child<QWidget>("idFlashBanner");
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->isHidden()) << "the banner picture was not shown";
    EXPECT_NE(view->focusPolicy(), Qt::NoFocus);
    ExpectDescribed("no-plugin");
}

INSTANTIATE_TEST_SUITE_P(Languages, AccessibilityTest, ::testing::Values("en_US", "ja_JP"));

// The licence and read-me of the user's language, else the common ones.
TEST(LocalizedResourceTest, NamesGoFromTheMostToTheLeastPrecise) {
    struct Case {
        const char* locale;
        QStringList names;
    };
    const Case cases[] = {
        {"ja_JP", {"EULA_ja_JP.rtf", "EULA_ja.rtf", "EULA.rtf"}},
        {"pt_BR", {"EULA_pt_BR.rtf", "EULA_pt.rtf", "EULA.rtf"}},
        {"C", {"EULA.rtf"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MyLocalizedNames(QStringLiteral("EULA.rtf"), QLocale(QLatin1String(c.locale))),
                  c.names)
            << c.locale;
    }
}

TEST_F(InstallerKeyboardTest, LicencePageShowsTheLicenceOfTheUsersLanguage) {
    AddResource(QStringLiteral("EULA_ja.rtf"), "{\\rtf1\\ansi Japanese terms\\par}");
    QLocale::setDefault(QLocale(QStringLiteral("ja_JP")));
    ToLicence();
    EXPECT_EQ(Licence()->toPlainText().trimmed(), QStringLiteral("Japanese terms"));
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("スクリーンセーバ インストーラ"));
}

TEST_F(InstallerKeyboardTest, OnlyALicenceOfAnotherLanguageStillCounts) {
    // A bundle whose only licence is Japanese shows it to a Japanese user and
    // has no licence page for others.
    QFile::remove(Resources() + QStringLiteral("/EULA.rtf"));
    AddResource(QStringLiteral("EULA_ja.rtf"), "{\\rtf1\\ansi Japanese terms\\par}");
    QLocale::setDefault(QLocale(QStringLiteral("ja_JP")));
    EXPECT_TRUE(MyInstallerWindow::IsExistingEULA());
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_FALSE(MyInstallerWindow::IsExistingEULA());
    ASSERT_NE(Load(), nullptr);
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("Screen Saver Installer"));
}

}  // namespace
