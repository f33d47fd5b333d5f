/*
 * Checks ZRClickableTextField's size, visibility, link drawing, hover, cursor and click handling.
 * The fixture places the field in a 300x100 parent, gives it a 12-point font, a red foreground and
 * a starting size of 10x30. Draw renders the field onto transparent canvases, and AllInkIs and
 * HasUnderline judge the result by pixel alpha and colour. Hover sends enter and leave events
 * straight to the field, and the click test records launches with a LaunchSandbox.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QTest>

#include "launch_sandbox.h"
#include "pixel_tools.h"
#include "widgets/ZRClickableTextField.h"

namespace {

const QString kURL = QStringLiteral("https://example.org/zorvane?from=link");
const QString kText = QStringLiteral("Download");

class ZRClickableTextFieldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every test requires that this font family is not installed.
        ASSERT_FALSE(QFontDatabase::hasFamily(QStringLiteral("Osaka")));
        parent.resize(300, 100);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(12);
        field.setFont(font);
        // A plain field draws red, so blue can only come from the link drawing.
        QPalette palette = field.palette();
        palette.setColor(field.foregroundRole(), Qt::red);
        field.setPalette(palette);
        // Setting a link fits the width to the text but keeps this height of 30 until the link is
        // first painted.
        field.resize(10, 30);
    }

    void Hover(bool inside) {
        if (inside) {
            // Enters at (1, 1), inside even the 10-pixel-wide starting field.
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(&field, &enter);
        } else {
            // A leave event carries no position.
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(&field, &leave);
        }
    }

    QImage Draw() {
        // The first paint of a link also fits the field to its text.
        QImage canvas = Canvas(field.size(), Qt::transparent);
        // The first render may resize the field, so its result is dropped and the canvas is remade
        // at the new size before the second render.
        RenderExposed(field, canvas, field.rect());
        canvas = Canvas(field.size(), Qt::transparent);
        RenderExposed(field, canvas, field.rect());
        return canvas;
    }

    QWidget parent;
    ZRClickableTextField field{&parent};
};

// Ink colour of a drawing: every visible pixel must have one hue.
bool AllInkIs(const QImage& canvas, QColor hue) {
    // A blank drawing also fails, so a pass means some ink was drawn and all of it matches.
    bool anyInk = false;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const QColor c = PixelAt(canvas, x, y);
            // Pixels below alpha 64, faint edges and background, are not counted as ink.
            if (c.alpha() < 64) {
                continue;
            }
            anyInk = true;
            // Colour is compared without alpha and may lie within distance 8 of the hue, to allow
            // for antialiasing.
            if (ColorDistance(QColor(c.red(), c.green(), c.blue()), hue) > 8) {
                return false;
            }
        }
    }
    return anyInk;
}

// True when some row is inked across nearly the whole width: an underline.
bool HasUnderline(const QImage& canvas) {
    for (int y = 0; y < canvas.height(); ++y) {
        int inked = 0;
        for (int x = 0; x < canvas.width(); ++x) {
            inked += PixelAt(canvas, x, y).alpha() >= 64 ? 1 : 0;
        }
        // Integer division: on a 57-pixel-wide canvas, 57*9/10 = 51 inked pixels in one row count
        // as an underline.
        if (inked >= canvas.width() * 9 / 10) {
            return true;
        }
    }
    return false;
}

TEST_F(ZRClickableTextFieldTest, HiddenAfterConstructionEvenWhenItsParentShows) {
    ASSERT_TRUE(ShowAndExpose(parent));
    // The field stays hidden itself, not just unshown through its parent.
    EXPECT_TRUE(field.isHidden());
    EXPECT_FALSE(field.isVisible());
}

TEST_F(ZRClickableTextFieldTest, WidthFollowsTheTextAndEmptyTextHides) {
    ASSERT_TRUE(ShowAndExpose(parent));
    const QString texts[] = {kText, QStringLiteral("A much longer line of link text"), QString(),
                             QStringLiteral("x")};
    for (const QString& text : texts) {
        field.SetLinkString(text, kURL, QImage());
        // Each text sets the width to its advance, empty text giving width 0 and a hidden field;
        // the height stays 30.
        EXPECT_EQ(field.width(), AdvanceOf(field.font(), text)) << text.toStdString();
        EXPECT_EQ(field.height(), 30) << text.toStdString();
        EXPECT_EQ(field.isVisible(), !text.isEmpty()) << text.toStdString();
        EXPECT_EQ(field.text(), text);
    }
}

TEST_F(ZRClickableTextFieldTest, TextPropertyAndSetTextResizeAndShowToo) {
    ASSERT_TRUE(ShowAndExpose(parent));
    // The text property and setText resize and show just as SetLinkString does.
    field.setProperty("text", kText);
    EXPECT_TRUE(field.isVisible());
    EXPECT_EQ(field.width(), AdvanceOf(field.font(), kText));
    field.setText(QString());
    EXPECT_TRUE(field.isHidden());
    EXPECT_EQ(field.width(), 0);
}

TEST_F(ZRClickableTextFieldTest, LinkIsBlueAndUnderlinedOnlyWhileHovered) {
    ASSERT_TRUE(ShowAndExpose(parent));
    field.SetLinkString(kText, kURL, QImage());
    const QImage plain = Draw();
    EXPECT_EQ(field.size(),
              QSize(AdvanceOf(field.font(), kText), QFontMetrics(field.font()).height()));
    EXPECT_TRUE(AllInkIs(plain, Qt::blue));
    EXPECT_FALSE(HasUnderline(plain));

    PaintRecorder paints(&field);
    Hover(true);
    QCoreApplication::processEvents();
    // Entering must ask for a repaint, which processEvents delivers to the recorder.
    EXPECT_FALSE(paints.paints().empty()) << "entering redraws the field";
    EXPECT_TRUE(field.isHovered());
    const QImage hovered = Draw();
    EXPECT_TRUE(AllInkIs(hovered, Qt::blue));
    EXPECT_TRUE(HasUnderline(hovered));

    paints.clear();
    Hover(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(paints.paints().empty()) << "leaving redraws the field";
    EXPECT_FALSE(field.isHovered());
    const QImage left = Draw();
    EXPECT_FALSE(HasUnderline(left));
    // After leaving, the drawing matches the unhovered one pixel for pixel.
    EXPECT_EQ(MaxDifference(left, plain), 0);
}

TEST_F(ZRClickableTextFieldTest, LinkIsDrawnAtTheOriginWhateverTheAlignment) {
    ASSERT_TRUE(ShowAndExpose(parent));
    field.SetLinkString(kText, kURL, QImage());
    const QImage left = Draw();
    // Alignment, a frame and a larger size change nothing: the link drawing stays at the origin,
    // identical to before.
    field.setAlignment(Qt::AlignRight | Qt::AlignBottom);
    field.setFrameStyle(QFrame::Box | QFrame::Plain);
    field.resize(200, 60);
    EXPECT_EQ(MaxDifference(Draw(), left), 0);
}

TEST_F(ZRClickableTextFieldTest, WithoutURLDrawsAsPlainFieldAndIgnoresHover) {
    ASSERT_TRUE(ShowAndExpose(parent));
    // Text without a URL is drawn in the plain red, and hover is ignored.
    field.SetLinkString(kText, QString(), QImage());
    Hover(true);
    EXPECT_FALSE(field.isHovered());
    EXPECT_FALSE(field.testAttribute(Qt::WA_SetCursor));
    const QImage drawn = Draw();
    EXPECT_TRUE(AllInkIs(drawn, Qt::red));
    EXPECT_FALSE(HasUnderline(drawn));
}

TEST_F(ZRClickableTextFieldTest, LinkCursorIsThePointingHandWithCustomCursorKept) {
    QImage image(12, 12, QImage::Format_ARGB32);
    image.fill(Qt::black);
    field.SetLinkString(kText, kURL, image);
    EXPECT_EQ(field.cursor().shape(), Qt::PointingHandCursor);
    ASSERT_TRUE(field.customCursor().has_value());
    // The same hot spot as the image view, here for a 12x12 image.
    EXPECT_EQ(field.customCursor()->hotSpot(), QPoint(3, 1));
    EXPECT_EQ(field.accessibleDescription(), kURL);

    field.SetLinkString(kText, QString(), image);
    // Dropping the URL drops the widget's own cursor too.
    EXPECT_FALSE(field.testAttribute(Qt::WA_SetCursor));
}

TEST_F(ZRClickableTextFieldTest, LosingTheLinkWhileHoveredEndsTheHover) {
    field.SetLinkString(kText, kURL, QImage());
    Hover(true);
    // Losing the link while hovered ends the hover, so the restored link is drawn without an
    // underline.
    field.SetLinkString(kText, QString(), QImage());
    EXPECT_FALSE(field.isHovered());
    field.SetLinkString(kText, kURL, QImage());
    EXPECT_FALSE(HasUnderline(Draw()));
}

TEST_F(ZRClickableTextFieldTest, ClickOpensTheURLOnlyWhenThereIsOne) {
    LaunchSandbox sandbox;
    ASSERT_TRUE(sandbox.IsValid());
    // This entry's Exec points at the sandbox browser, yet the field's clicks must still reach
    // only the opener.
    sandbox.AddEntry(QStringLiteral("com.apple.safari"),
                     QStringLiteral("[Desktop Entry]\nType=Application\nExec=") +
                         sandbox.QuotedBrowser() + QStringLiteral(" %u\n"));
    ASSERT_TRUE(ShowAndExpose(parent));

    field.SetLinkString(kText, QString(), QImage());
    // Without a URL, a click launches nothing.
    QTest::mouseClick(&field, Qt::LeftButton);
    ASSERT_TRUE(sandbox.Fence());
    EXPECT_TRUE(sandbox.OpenerCalls().isEmpty());

    field.SetLinkString(kText, kURL, QImage());
    QTest::mouseClick(&field, Qt::LeftButton);
    ASSERT_TRUE(sandbox.WaitForOpener());
    field.setFocus();
    // Enter activates the field as a click does.
    QTest::keyClick(&field, Qt::Key_Enter);
    ASSERT_TRUE(sandbox.WaitForOpener(2));
    ASSERT_TRUE(sandbox.Fence());
    EXPECT_EQ(sandbox.OpenerCalls(), QStringList({kURL, kURL}));
    EXPECT_TRUE(sandbox.BrowserCalls().isEmpty()) << "the link field uses the default browser";
}

}  // namespace
