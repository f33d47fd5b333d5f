// Pictures at any size and density: the background and the banner show their
// picture whole, scaled to the view keeping its shape, and a "@2x" picture
// beside a picture is used on a high-density screen. The HighDensityScreen
// tests need one; ctest runs them with QT_SCALE_FACTOR=2.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>

#include "pixel_tools.h"
#include "widgets/ZRClickableImageView.h"
#include "widgets/ZRImageBgView.h"
#include "widgets/ZRNamedImage.h"

namespace {

const QColor kTopLeft(220, 20, 20);
const QColor kTopRight(20, 200, 20);
const QColor kBottomLeft(20, 20, 220);
const QColor kBottomRight(230, 230, 20);

// A picture in four opaque quadrants of the colours above.
QImage Quadrants(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const int halfWidth = size.width() / 2;
    const int halfHeight = size.height() / 2;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const bool right = x >= halfWidth;
            const bool bottom = y >= halfHeight;
            image.setPixelColor(
                x, y,
                bottom ? (right ? kBottomRight : kBottomLeft) : (right ? kTopRight : kTopLeft));
        }
    }
    return image;
}

// The four quadrants of picture (device-independent rectangle) appear in the
// grabbed image, including the outermost corners: the picture is whole.
void ExpectQuadrants(const QImage& grabbed, const QRect& picture) {
    const double ratio = grabbed.devicePixelRatio();
    auto at = [&](double x, double y) {
        return PixelAt(grabbed, static_cast<int>(x * ratio), static_cast<int>(y * ratio));
    };
    const double left = picture.left() + 1;
    const double right = picture.left() + picture.width() - 1.5;
    const double top = picture.top() + 1;
    const double bottom = picture.top() + picture.height() - 1.5;
    EXPECT_LE(ColorDistance(at(left, top), kTopLeft), 2);
    EXPECT_LE(ColorDistance(at(right, top), kTopRight), 2);
    EXPECT_LE(ColorDistance(at(left, bottom), kBottomLeft), 2);
    EXPECT_LE(ColorDistance(at(right, bottom), kBottomRight), 2);
    const QPointF centre = QRectF(picture).center();
    EXPECT_LE(ColorDistance(at(centre.x() - 3, centre.y() - 3), kTopLeft), 2);
    EXPECT_LE(ColorDistance(at(centre.x() + 3, centre.y() + 3), kBottomRight), 2);
}

QImage Grab(QWidget& widget) {
    return widget.grab().toImage();
}

struct BackgroundCase {
    const char* name;
    QSize picture;
    double pictureRatio;
    QSize view;
    QRect shown;
};

void PrintTo(const BackgroundCase& c, std::ostream* os) {
    *os << c.name;
}

class BackgroundScaling : public testing::TestWithParam<BackgroundCase> {};

TEST_P(BackgroundScaling, ShowsThePictureWholeInTheView) {
    const BackgroundCase& c = GetParam();
    QImage picture = Quadrants(c.picture);
    picture.setDevicePixelRatio(c.pictureRatio);
    // A black parent sits behind the view, so any part of the view that the picture does not cover
    // grabs as black.
    SolidWidget parent(Qt::black);
    parent.resize(c.view);
    // The parent owns the view through Qt's parent-child relation and deletes it.
    auto* view = new ZRImageBgView(&parent);
    view->resize(c.view);
    view->setImage(picture);
    EXPECT_EQ(view->pictureRect(), c.shown);

    const QImage grabbed = Grab(parent);
    ExpectQuadrants(grabbed, c.shown);
    // Beyond the picture the parent shows through.
    const QRegion outside = QRegion(QRect(QPoint(), c.view)) - c.shown;
    const double ratio = grabbed.devicePixelRatio();
    for (const QRect& band : outside) {
        const QPoint centre = band.center();
        EXPECT_EQ(PixelAt(grabbed, int(centre.x() * ratio), int(centre.y() * ratio)),
                  QColor(Qt::black));
    }
}

// Every case keeps the picture's shape and places it at the top-left. A 400x100 picture is scaled
// by 0.5 to 200x50. A 100x280 picture is scaled by 0.5 to 50x140. A 100x70 picture is enlarged to
// fill 200x140, unlike the banner below. A 400x280 picture at ratio 2 already counts as 200x140.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BackgroundScaling,
    testing::Values(
        BackgroundCase{"TwiceTheViewsSize", {400, 280}, 1.0, {200, 140}, {0, 0, 200, 140}},
        BackgroundCase{"HalfTheViewsSize", {100, 70}, 1.0, {200, 140}, {0, 0, 200, 140}},
        BackgroundCase{"WiderThanTheView", {400, 100}, 1.0, {200, 140}, {0, 0, 200, 50}},
        BackgroundCase{"TallerThanTheView", {100, 280}, 1.0, {200, 140}, {0, 0, 50, 140}},
        BackgroundCase{"HighDensityOfTheViewsSize", {400, 280}, 2.0, {200, 140}, {0, 0, 200, 140}}),
    [](const testing::TestParamInfo<BackgroundCase>& test) {
        // The case name becomes the test's suffix. gtest accepts only letters, digits and
        // underscores there, which all the names here keep to.
        return std::string(test.param.name);
    });

// A picture for a density of 2 that fits the view exactly is drawn one picture
// pixel per device pixel on a surface of that density.
TEST(BackgroundScaling, HighDensityPictureKeepsEveryPixel) {
    // Each pixel encodes its x in red, its y in green and their product in blue. Any resampling or
    // one-pixel shift therefore changes at least one pixel.
    QImage picture(200, 120, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, qRgb(x, y, (x * y) % 256));
        }
    }
    picture.setDevicePixelRatio(2.0);
    ZRImageBgView view;
    view.resize(100, 60);
    view.setImage(picture);

    // The 200x120-pixel canvas at ratio 2 is 100x60 in view units, exactly the view. Both ratios
    // are then reset to 1, so the comparison is of raw pixels.
    QImage canvas = Canvas(picture.size(), Qt::black);
    canvas.setDevicePixelRatio(2.0);
    view.render(&canvas);
    canvas.setDevicePixelRatio(1.0);
    QImage expected = picture;
    expected.setDevicePixelRatio(1.0);
    // A difference of zero means the picture was drawn without any scaling.
    EXPECT_EQ(MaxDifference(canvas, expected), 0);
}

// The view follows its size: a resize shows the picture at the new size.
TEST(BackgroundScaling, FollowsResizes) {
    ZRImageBgView view;
    view.resize(200, 140);
    view.setImage(Quadrants({400, 280}));
    ExpectQuadrants(Grab(view), QRect(0, 0, 200, 140));
    // Halving the size shows the picture is rescaled to the new size rather than kept at the size
    // of its first layout.
    view.resize(100, 70);
    EXPECT_EQ(view.pictureRect(), QRect(0, 0, 100, 70));
    ExpectQuadrants(Grab(view), QRect(0, 0, 100, 70));
}

struct BannerCase {
    const char* name;
    QSize picture;
    double pictureRatio;
    // Where a picture smaller than the banner is placed; a larger picture is scaled down to fill
    // one full dimension instead.
    Qt::Alignment alignment;
    QRect shown;  // in a 200 by 100 banner
};

void PrintTo(const BannerCase& c, std::ostream* os) {
    *os << c.name;
}

class BannerScaling : public testing::TestWithParam<BannerCase> {};

TEST_P(BannerScaling, ShowsThePictureWholeAndNeverEnlargesIt) {
    const BannerCase& c = GetParam();
    // The ratio is set on the pixmap after conversion, so a 200x80 pixmap at ratio 2 counts as
    // 100x40 view units.
    QPixmap picture = QPixmap::fromImage(Quadrants(c.picture));
    picture.setDevicePixelRatio(c.pictureRatio);
    ZRClickableImageView banner;
    banner.resize(200, 100);
    banner.setAlignment(c.alignment);
    banner.setPixmap(picture);
    EXPECT_EQ(banner.pictureRect(), c.shown);
    ExpectQuadrants(Grab(banner), c.shown);
}

// An 800x200 picture scales by 0.25 to 200x50, centred at y 25. A 100x40 picture keeps its size,
// centred at (50, 30), or at (0, 0) when aligned top-left. A 200x80 picture at ratio 2 is 100x40
// in view units, so it lands exactly like the smaller picture.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BannerScaling,
    testing::Values(
        BannerCase{"TwiceTheBannersSize", {400, 200}, 1.0, Qt::AlignCenter, {0, 0, 200, 100}},
        BannerCase{"WiderThanTheBanner", {800, 200}, 1.0, Qt::AlignCenter, {0, 25, 200, 50}},
        BannerCase{"SmallerKeepsItsSize", {100, 40}, 1.0, Qt::AlignCenter, {50, 30, 100, 40}},
        BannerCase{"SmallerFollowsAlignment",
                   {100, 40},
                   1.0,
                   Qt::AlignLeft | Qt::AlignTop,
                   {0, 0, 100, 40}},
        BannerCase{
            "HighDensityCountsInViewUnits", {200, 80}, 2.0, Qt::AlignCenter, {50, 30, 100, 40}}),
    [](const testing::TestParamInfo<BannerCase>& test) { return std::string(test.param.name); });

// Without a picture the banner draws as a plain label.
TEST(BannerScaling, WithoutPictureDrawsAsALabel) {
    ZRClickableImageView banner;
    QLabel label;
    // Both widgets get the same size and text, so the banner's drawing can be compared pixel for
    // pixel with a plain QLabel's.
    for (QLabel* view : {static_cast<QLabel*>(&banner), &label}) {
        view->resize(200, 40);
        view->setText(QStringLiteral("Download"));
    }
    EXPECT_TRUE(banner.pictureRect().isNull());
    const QImage grabbed = Grab(banner);
    EXPECT_EQ(MaxDifference(grabbed, Grab(label)), 0);
    // Seeing a difference once the label's text is cleared proves that the match above was not
    // between two empty widgets.
    label.setText(QString());
    EXPECT_GT(MaxDifference(grabbed, Grab(label)), 0);  // the text was drawn
}

// A picture and its "@2x" companion in a temporary folder.
class DensityFiles : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_Dir.isValid());
        m_Plain = m_Dir.filePath(QStringLiteral("bg.png"));
        m_Dense = m_Dir.filePath(QStringLiteral("bg@2x.png"));
        // The plain file is solid red and the companion is the quadrants at twice the size. Both
        // size and colour then show which file was loaded.
        ASSERT_TRUE(Solid(QSize(100, 70), Qt::red).save(m_Plain));
        ASSERT_TRUE(Quadrants(QSize(200, 140)).save(m_Dense));
    }
    static QImage Solid(QSize size, QColor color) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    }

    QTemporaryDir m_Dir;
    QString m_Plain, m_Dense;
};

TEST_F(DensityFiles, DenseScreensTakeTheCompanion) {
    const QImage dense = ZRImageForDensity(m_Plain, 2.0);
    ASSERT_FALSE(dense.isNull());
    EXPECT_EQ(dense.size(), QSize(200, 140));
    EXPECT_DOUBLE_EQ(dense.devicePixelRatio(), 2.0);
    EXPECT_EQ(dense.deviceIndependentSize(), QSizeF(100, 70));

    const QImage plain = ZRImageForDensity(m_Plain, 1.0);
    EXPECT_EQ(plain.size(), QSize(100, 70));
    EXPECT_DOUBLE_EQ(plain.devicePixelRatio(), 1.0);
    EXPECT_EQ(plain.pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(DensityFiles, PlainPictureWhenThereIsNoUsableCompanion) {
    // The plain 100x70 picture must come back first when the companion is missing, then when it
    // exists but cannot be read. A missing plain file gives a null image even at ratio 2.
    ASSERT_TRUE(QFile::remove(m_Dense));
    EXPECT_EQ(ZRImageForDensity(m_Plain, 2.0).size(), QSize(100, 70));

    QFile broken(m_Dense);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    EXPECT_EQ(ZRImageForDensity(m_Plain, 2.0).size(), QSize(100, 70));
    EXPECT_TRUE(ZRImageForDensity(m_Dir.filePath(QStringLiteral("none.png")), 2.0).isNull());
}

// On a screen of density 1 the plain picture is used and shown as it is.
TEST_F(DensityFiles, OrdinaryScreenUsesThePlainPicture) {
    // The test is skipped rather than failed, because the same program also runs with a scale
    // factor of 2.
    if (qGuiApp->devicePixelRatio() > 1.0) {
        GTEST_SKIP() << "the screen is of high density";
    }
    ZRImageBgView view;
    view.resize(100, 70);
    view.setImageFromFile(m_Plain);
    EXPECT_EQ(view.image().size(), QSize(100, 70));
    EXPECT_EQ(PixelAt(Grab(view), 50, 35), QColor(Qt::red));
}

class HighDensityScreen : public DensityFiles {
  protected:
    void SetUp() override {
        // Checked before DensityFiles::SetUp, so a skipped test writes no pictures.
        if (qGuiApp->devicePixelRatio() <= 1.0) {
            GTEST_SKIP() << "needs a high-density screen (QT_SCALE_FACTOR=2)";
        }
        DensityFiles::SetUp();
    }
};

TEST_F(HighDensityScreen, BackgroundUsesTheDensePictureWhole) {
    ZRImageBgView view;
    view.resize(100, 70);
    view.setImageFromFile(m_Plain);
    // On a ratio-2 screen setImageFromFile loads the 200x140 companion. The grab is 200x140 device
    // pixels and must match the quadrants exactly.
    EXPECT_EQ(view.image().size(), QSize(200, 140));
    const QImage grabbed = Grab(view);
    ASSERT_EQ(grabbed.size(), QSize(200, 140));
    EXPECT_EQ(MaxDifference(grabbed, Quadrants(QSize(200, 140))), 0);
}

TEST_F(HighDensityScreen, BannerUsesTheDensePictureAtThePlainSize) {
    ZRClickableImageView banner;
    banner.resize(100, 70);
    // ZRImageForScreen picks the companion for this screen. pictureRect is still 100x70 because
    // the banner measures the pixmap in view units, not in pixels.
    banner.setPixmap(QPixmap::fromImage(ZRImageForScreen(m_Plain)));
    EXPECT_EQ(banner.pictureRect(), QRect(0, 0, 100, 70));
    const QImage grabbed = Grab(banner);
    ASSERT_EQ(grabbed.size(), QSize(200, 140));
    EXPECT_EQ(MaxDifference(grabbed, Quadrants(QSize(200, 140))), 0);
}

}  // namespace
