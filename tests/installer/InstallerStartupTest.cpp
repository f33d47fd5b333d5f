// Start-up: the background picture from "bg.bin", and the program as a whole
// started from its bundle.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include "InstallerFixture.h"
#include "widgets/ZRImageBgView.h"

namespace {

class InstallerStartupTest : public InstallerFixture {};

TEST_F(InstallerStartupTest, BackgroundPictureGoesBehindTheWholeContent) {
    // The size and the pixel at (5, 5) checked below are fixed values that hold only for the
    // picture AddBackground(true) places in the bundle.
    AddBackground(true);
    ASSERT_NE(Load(), nullptr);
    EXPECT_EQ(m_terminations, 0);
    // qobject_cast yields null when the central widget is some other class, so the ASSERT stops
    // the test before the image is read.
    auto* background = qobject_cast<ZRImageBgView*>(Window()->centralWidget());
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->image().size(), QSize(620, 440));
    EXPECT_EQ(background->image().pixelColor(5, 5), QColor(10, 120, 200));
    // The former content, with every control, lies inside it.
    QWidget* content = Child<QWidget>("contentView");
    ASSERT_NE(content, nullptr);
    // The content must be a direct child of the background, not nested deeper, so one wrapper sits
    // between the window and every control.
    EXPECT_EQ(content->parentWidget(), background);
    EXPECT_TRUE(background->isAncestorOf(Button1()));
    EXPECT_TRUE(background->isAncestorOf(Child<QWidget>("idParentView")));
    EXPECT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeWelcome);
    EXPECT_EQ(Tree(PrivateTemp()), QStringList());
}

TEST_F(InstallerStartupTest, MissingOrUnreadableBackgroundKeepsThePlainContent) {
    struct Case {
        const char* name;
        QByteArray bgBin;  // empty: no bg.bin
    };
    // An empty bgBin means no file is written at all; "junk" writes a bg.bin that exists but is
    // not an archive.
    for (const Case& c : {Case{"missing", QByteArray()}, Case{"not an archive", "junk"}}) {
        SCOPED_TRACE(c.name);
        // Each case removes bg.bin first, so a file from the fixture or the previous case cannot
        // decide the outcome.
        QFile::remove(Resources() + QStringLiteral("/bg.bin"));
        if (!c.bgBin.isEmpty()) {
            AddResource(QStringLiteral("bg.bin"), c.bgBin);
        }
        ASSERT_NE(Load(), nullptr);
        EXPECT_EQ(m_terminations, 0);
        // With no usable picture, contentView itself stays the central widget and no background
        // view is put in between.
        EXPECT_EQ(Window()->centralWidget(), Child<QWidget>("contentView"));
        EXPECT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeWelcome);
        EXPECT_TRUE(Window()->isVisible());
        EXPECT_EQ(Tree(PrivateTemp()), QStringList());
    }
}

// An archive that unpacks but holds no picture still gets the background view, only with a null
// image, and the program goes on.
TEST_F(InstallerStartupTest, BackgroundArchiveWithoutPictureGivesAnEmptyBackground) {
    zvtest::TestArchive archive;
    archive.Add("other.txt", "./", "not a picture");
    WriteArchive(QStringLiteral("bg.bin"), archive);
    ASSERT_NE(Load(), nullptr);
    EXPECT_EQ(m_terminations, 0);
    auto* background = qobject_cast<ZRImageBgView*>(Window()->centralWidget());
    ASSERT_NE(background, nullptr);
    EXPECT_TRUE(background->image().isNull());
    EXPECT_TRUE(background->isAncestorOf(Button1()));
}

TEST_F(InstallerStartupTest, BackgroundArchiveThatCannotBeUnpackedEndsTheProgram) {
    struct Case {
        const char* name;
        std::function<void(zvtest::TestArchive&)> fill;
    };
    const Case cases[] = {
        {"no entries", [](zvtest::TestArchive&) {}},
        {"damaged entry",
         [](zvtest::TestArchive& a) {
             a.Add("bg.tif", "./", "picture bytes");
             // Flipping the lowest bit of the first byte of entry 0's stream keeps the archive
             // readable while making that entry fail to unpack.
             a.streams[0][0] = static_cast<char>(a.streams[0][0] ^ 0x01);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is reset per case so that each case's single termination is counted on its
        // own.
        m_terminations = 0;
        zvtest::TestArchive archive;
        c.fill(archive);
        WriteArchive(QStringLiteral("bg.bin"), archive);
        ASSERT_NE(Load(false), nullptr);
        // It ended while the interface was being loaded, before any page.
        EXPECT_EQ(m_terminations, 1);
        EXPECT_FALSE(Window()->isVisible());
        EXPECT_EQ(Window()->CurrentPage(), nullptr);
    }
}

// The executable itself, started from a bundle: it finds its Resources
// folder beside it and ends at start-up, with status 1 (failed) and its
// temporary folder removed, when "bg.bin" opens but cannot be unpacked;
// without its interface description it fails too.
TEST_F(InstallerStartupTest, ProgramStartedFromItsBundle) {
    const QString program = Bundle() + QStringLiteral("/installer");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZV_INSTALLER_PATH), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    AddModule(SampleModule());
    // An empty archive, as in the "no entries" case above, is what makes this run end with status
    // 1.
    WriteArchive(QStringLiteral("bg.bin"), zvtest::TestArchive());

    QProcess run;
    run.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    SealBundle();
    run.start(program, {});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 1);
    // The first failure must come from bg.bin, not from the interface description; the second run
    // below expects installer.ui to be named.
    EXPECT_FALSE(run.readAllStandardError().contains("installer.ui"));
    EXPECT_EQ(Tree(PrivateTemp()), QStringList());

    // SealBundle runs again after this change and before the second start, and the finished
    // QProcess is reused.
    QFile::remove(Resources() + QStringLiteral("/installer.ui"));
    SealBundle();
    run.start(program, {});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_TRUE(run.readAllStandardError().contains("installer.ui"));
}

}  // namespace
