/*
 * Drives a ZRClickableImageView with simulated clicks and keys inside a LaunchSandbox that records
 * which program a link reaches. The fixture shows a 120x40 view; each test sets or clears a link
 * with SetLinkedURL and checks the cursor, accessible text and the sandbox's recorded calls.
 * Checks that nothing ran follow a Fence; checks that something ran first wait with WaitForOpener
 * or WaitForBrowser. ClickOrderTest crosses the state of the entry AddSafari writes with
 * SetUsingSafari to show which of two programs a left click reaches.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include <optional>

#include "launch_sandbox.h"
#include "pixel_tools.h"
#include "widgets/ZRClickableImageView.h"

namespace {

// Tests compare the recorded calls to this string, so the URL must arrive unaltered, query and
// ampersands included.
const QString kURL =
    QStringLiteral("https://download.example.org/go/gnavtray_dl_flashpl_jp?a=1&b=2");

// An opaque 16x16 image; the custom cursor must keep this size, with the widget adding a hot spot
// of (3, 1).
QImage CursorImage() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::black);
    return image;
}

class ZRClickableImageViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every test reads the sandbox's calls, so stop here when it could not be set up.
        ASSERT_TRUE(sandbox.IsValid());
        view.resize(120, 40);
        ASSERT_TRUE(ShowAndExpose(view));
    }

    // Writes a desktop entry whose Exec line is the caller's, e.g. the sandbox browser followed by
    // " %u", or a path that does not exist.
    void AddSafari(const QString& exec) {
        sandbox.AddEntry(QStringLiteral("com.apple.safari"),
                         QStringLiteral("[Desktop Entry]\nType=Application\nName=Safari\nExec=") +
                             exec + QLatin1Char('\n'));
    }

    LaunchSandbox sandbox;
    ZRClickableImageView view;
};

TEST_F(ZRClickableImageViewTest, WithoutLinkIsInert) {
    EXPECT_TRUE(view.linkedURL().isEmpty());
    EXPECT_FALSE(view.usesDefaultBrowser());
    // Without a link the widget sets no cursor of its own, so the arrow shows.
    EXPECT_FALSE(view.testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);

    QTest::mouseClick(&view, Qt::LeftButton);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(sandbox.Fence());
    EXPECT_TRUE(sandbox.OpenerCalls().isEmpty());
    EXPECT_TRUE(sandbox.BrowserCalls().isEmpty());
}

TEST_F(ZRClickableImageViewTest, LinkShowsThePointingHandAndKeepsTheCustomCursor) {
    // A link turns on WA_SetCursor with a pointing hand, while the given image is kept apart as
    // customCursor.
    view.SetLinkedURL(kURL, CursorImage());
    EXPECT_EQ(view.linkedURL(), kURL);
    EXPECT_TRUE(view.testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
    ASSERT_TRUE(view.customCursor().has_value());
    EXPECT_EQ(view.customCursor()->hotSpot(), QPoint(3, 1));
    EXPECT_EQ(view.customCursor()->pixmap().size(), QSize(16, 16));
}

TEST_F(ZRClickableImageViewTest, LinkWithoutCursorImageStillShowsThePointingHand) {
    // An empty image gives no custom cursor, yet the link still changes the shape.
    view.SetLinkedURL(kURL, QImage());
    EXPECT_FALSE(view.customCursor().has_value());
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(ZRClickableImageViewTest, ClearingTheLinkGivesTheCursorBack) {
    view.SetLinkedURL(kURL, CursorImage());
    // An empty URL clears the link: the arrow comes back, the custom cursor goes, and a click
    // launches nothing.
    view.SetLinkedURL(QString(), QImage());
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(view.customCursor().has_value());
    QTest::mouseClick(&view, Qt::LeftButton);
    ASSERT_TRUE(sandbox.Fence());
    EXPECT_TRUE(sandbox.OpenerCalls().isEmpty());
}

TEST_F(ZRClickableImageViewTest, LinkIsTheAccessibleDescription) {
    view.SetLinkedURL(kURL, CursorImage());
    // The URL is both the widget's description and what its accessibility interface reports.
    EXPECT_EQ(view.accessibleDescription(), kURL);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Description), kURL);
}

TEST_F(ZRClickableImageViewTest, KeyboardActivatesTheLinkWhenFocused) {
    view.SetLinkedURL(kURL, CursorImage());
    // SetUsingSafari(0) sends activation to the opener, so the opener's list counts each
    // activation.
    view.SetUsingSafari(0);
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_A);
    ASSERT_TRUE(sandbox.Fence());
    // Any other key, here A, launches nothing.
    EXPECT_TRUE(sandbox.OpenerCalls().isEmpty()) << "only Space, Return and Enter activate";

    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(sandbox.WaitForOpener());
    QTest::keyClick(&view, Qt::Key_Space);
    // Waiting for a second call shows that Return and Space each launched once.
    ASSERT_TRUE(sandbox.WaitForOpener(2));
    EXPECT_EQ(sandbox.OpenerCalls(), QStringList({kURL, kURL}));
}

TEST_F(ZRClickableImageViewTest, OtherButtonsDoNotOpen) {
    view.SetLinkedURL(kURL, CursorImage());
    view.SetUsingSafari(0);
    QTest::mouseClick(&view, Qt::RightButton);
    ASSERT_TRUE(sandbox.Fence());
    EXPECT_TRUE(sandbox.OpenerCalls().isEmpty());
}

// Which program a left click reaches, by the state of the "com.apple.safari"
// entry and the SetUsingSafari call.
enum class Safari { Missing, Working, Broken };
// Browser means the entry's Exec program, the sandbox browser, ran; Opener means the fallback
// opener ran.
enum class Reaches { Browser, Opener };

// One row of the table; name becomes the instance's name, and an empty usingSafari means
// SetUsingSafari is never called.
struct ClickCase {
    const char* name;
    Safari safari;
    std::optional<bool> usingSafari;
    Reaches reaches;
};

class ClickOrderTest : public ZRClickableImageViewTest,
                       public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ClickOrderTest, ClickTriesSafariFirstUnlessToldOtherwise) {
    const ClickCase& c = GetParam();
    // Missing adds no entry, Working points Exec at the sandbox browser, and Broken points it at a
    // path that cannot run.
    if (c.safari == Safari::Working) {
        AddSafari(sandbox.QuotedBrowser() + QStringLiteral(" %u"));
    } else if (c.safari == Safari::Broken) {
        AddSafari(QStringLiteral("/nonexistent/safari %u"));
    }
    view.SetLinkedURL(kURL, CursorImage());
    if (c.usingSafari) {
        view.SetUsingSafari(*c.usingSafari);
    }

    QTest::mouseClick(&view, Qt::LeftButton);
    if (c.reaches == Reaches::Browser) {
        ASSERT_TRUE(sandbox.WaitForBrowser());
    } else {
        ASSERT_TRUE(sandbox.WaitForOpener());
    }
    // After the wait and a Fence, exactly one program must hold the single call and the other
    // none.
    ASSERT_TRUE(sandbox.Fence());
    const QStringList expected{kURL};
    EXPECT_EQ(sandbox.BrowserCalls(), c.reaches == Reaches::Browser ? expected : QStringList());
    EXPECT_EQ(sandbox.OpenerCalls(), c.reaches == Reaches::Opener ? expected : QStringList());
}

// E.g. SafariFailingFallsBack: an entry exists but its Exec fails, SetUsingSafari(true) is called,
// and the click still reaches the opener. The lambda names each instance by its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClickOrderTest,
    ::testing::Values(ClickCase{"SafariMissingFallsBack", Safari::Missing, std::nullopt,
                                Reaches::Opener},
                      ClickCase{"SafariByDefault", Safari::Working, std::nullopt, Reaches::Browser},
                      ClickCase{"SafariWhenAsked", Safari::Working, true, Reaches::Browser},
                      ClickCase{"ZeroSkipsSafari", Safari::Working, false, Reaches::Opener},
                      ClickCase{"SafariFailingFallsBack", Safari::Broken, true, Reaches::Opener},
                      ClickCase{"ZeroWithoutSafari", Safari::Missing, false, Reaches::Opener}),
    [](const ::testing::TestParamInfo<ClickCase>& test) { return std::string(test.param.name); });

}  // namespace
