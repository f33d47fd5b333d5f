/*
 * Checks that ZRNamedImage finds a picture in the bundle's Resources folder by a plain file name,
 * with or without its extension, and gives a null image for any name that carries a path, a
 * leading dot or an extension with no file behind it. It also checks that a "@2x" companion is
 * taken on a high-density screen, that a moved main bundle is searched instead, and that
 * ZRImageBgView::setImageByName loads the same picture. The fixture writes two pictures before
 * each test and deletes them afterwards. The moved-bundle test builds its own folder and puts back
 * the default bundle path before it checks anything.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "platform/places.h"
#include "platform/qt/ZvBundle.h"
#include "widgets/ZRImageBgView.h"
#include "widgets/ZRNamedImage.h"

namespace {

// Puts two small images into the Resources folder beside the test program
// and removes them (and the folder, if it made it) afterwards.
class NamedImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString folder = ZvBundle::ResourcesFolderPath();
        // Recorded before mkpath so that TearDown removes the folder only when this test made it;
        // QDir::rmdir also refuses a folder that still has other files in it.
        m_bMadeFolder = !QDir(folder).exists();
        ASSERT_TRUE(QDir().mkpath(folder));
        // The process id in the base name keeps test programs that run at the same time and share
        // one Resources folder from overwriting each other's files.
        m_Base = QStringLiteral("zvtest-%1").arg(QCoreApplication::applicationPid());
        m_Png = folder + QLatin1Char('/') + m_Base + QStringLiteral(".png");
        m_Tif = folder + QLatin1Char('/') + m_Base + QStringLiteral("-bg.tif");
        // A red 4x4 PNG and a blue 6x6 TIFF, so the size alone tells which of the two files a
        // look-up found.
        ASSERT_TRUE(Image(Qt::red, 4).save(m_Png, "PNG"));
        ASSERT_TRUE(Image(Qt::blue, 6).save(m_Tif, "TIFF"));
    }
    void TearDown() override {
        QFile::remove(m_Png);
        QFile::remove(m_Tif);
        if (m_bMadeFolder) {
            QDir().rmdir(ZvBundle::ResourcesFolderPath());
        }
    }
    static QImage Image(QColor color, int side) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    }

    bool m_bMadeFolder = false;
    QString m_Base, m_Png, m_Tif;
};

TEST_F(NamedImageTest, FindsImagesByNameWithOrWithoutExtension) {
    // The bare base name must resolve to the .png file: the TIFF's stem has "-bg" added, so it is
    // not an exact match.
    const QImage byName = ZRNamedImage(m_Base);
    ASSERT_FALSE(byName.isNull());
    EXPECT_EQ(byName.size(), QSize(4, 4));
    EXPECT_EQ(byName.pixelColor(0, 0), QColor(Qt::red));

    const QImage tif = ZRNamedImage(m_Base + QStringLiteral("-bg.tif"));
    ASSERT_FALSE(tif.isNull());
    EXPECT_EQ(tif.size(), QSize(6, 6));
}

TEST_F(NamedImageTest, NamesThatAreNotPlainFileNamesFindNothing) {
    // An empty name, an existing stem with a .jpg extension that has no file, relative paths, the
    // full absolute path of a real file, and a dot-prefixed name are all expected to give a null
    // image.
    const QString names[] = {QString(),
                             m_Base + QStringLiteral(".jpg"),
                             QStringLiteral("../Resources/") + m_Base,
                             QStringLiteral("./") + m_Base,
                             m_Png,
                             QStringLiteral(".") + m_Base};
    for (const QString& name : names) {
        EXPECT_TRUE(ZRNamedImage(name).isNull()) << name.toStdString();
    }
}

// A "@2x" picture beside the named one is taken on a high-density screen
// only (this test runs on both kinds of screen).
TEST_F(NamedImageTest, HighDensityCompanionOnHighDensityScreens) {
    const QString dense =
        ZvBundle::ResourcesFolderPath() + QLatin1Char('/') + m_Base + QStringLiteral("@2x.png");
    // The green 8x8 companion is twice the 4x4 plain picture on each side, so on a dense screen it
    // must report a 4x4 device-independent size.
    ASSERT_TRUE(Image(Qt::green, 8).save(dense, "PNG"));
    const QImage image = ZRNamedImage(m_Base);
    const QImage withExtension = ZRNamedImage(m_Base + QStringLiteral(".png"));
    // Removed before the assertions, so a failing check cannot leave the companion behind to
    // change what later tests find.
    QFile::remove(dense);
    for (const QImage& found : {image, withExtension}) {
        ASSERT_FALSE(found.isNull());
        // The application's own device pixel ratio decides which file the look-up is expected to
        // choose, for both the name without an extension and the name with one.
        if (qGuiApp->devicePixelRatio() > 1.0) {
            EXPECT_EQ(found.pixelColor(0, 0), QColor(Qt::green));
            EXPECT_EQ(found.deviceIndependentSize(), QSizeF(4, 4));
        } else {
            EXPECT_EQ(found.pixelColor(0, 0), QColor(Qt::red));
            EXPECT_EQ(found.size(), QSize(4, 4));
        }
    }
}

// A main bundle moved elsewhere (as tools and the installer's tests move it)
// is where the pictures come from, as it is for ZvBundle's look-ups.
TEST(NamedImageMovedBundle, PicturesComeFromTheMovedBundle) {
    QTemporaryDir bundle;
    ASSERT_TRUE(QDir(bundle.path()).mkpath(QStringLiteral("Resources")));
    const QString picture = bundle.path() + QStringLiteral("/Resources/moved-picture.png");
    QImage image(3, 3, QImage::Format_ARGB32);
    image.fill(Qt::yellow);
    ASSERT_TRUE(image.save(picture, "PNG"));

    // The default path is put back before any ASSERT can return early, so a failure here cannot
    // leave later tests looking in the temporary folder.
    BundleSetMainBundlePath(bundle.path().toUtf8().constData());
    const QImage found = ZRNamedImage(QStringLiteral("moved-picture"));
    const QString resource = ZvBundle::FindResource(QStringLiteral("moved-picture.png"));
    BundleSetMainBundlePath(nullptr);

    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(found.pixelColor(1, 1), QColor(Qt::yellow));
    EXPECT_EQ(resource, picture);
    // With the default bundle path back, the same name must no longer be found, which shows that
    // the earlier find came from the moved bundle.
    EXPECT_TRUE(ZRNamedImage(QStringLiteral("moved-picture")).isNull());
}

TEST_F(NamedImageTest, ImageViewTakesANamedImage) {
    ZRImageBgView view;
    view.setImageByName(m_Base);
    ASSERT_FALSE(view.image().isNull());
    EXPECT_EQ(view.image().size(), QSize(4, 4));
}

}  // namespace
