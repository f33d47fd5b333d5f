/*
 * Checks how ZRDropShadowTextField paints: its text at the widget's top-left corner over a
 * Gaussian-blurred copy of the text's coverage, shifted two pixels right and down and drawn in the
 * palette's background colour, and in the family Osaka at the field's point size when that family
 * is installed. ExpectedDrawing builds an independent model of that image pixel by pixel,
 * DrawField renders the real widget, and MaxDifference compares the two per channel. OsakaFont
 * installs a renamed copy of DejaVu Sans for the process, so the font choice can be seen without
 * the real font.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QtEndian>

#include <cmath>
#include <vector>

#include "pixel_tools.h"
#include "widgets/ZRDropShadowTextField.h"

namespace {

const char kText[] = "Zorvane Wg";
const QColor kTextColor(0, 0, 255);
const QColor kBackground(255, 0, 0);
const QSize kFieldSize(200, 60);

// Per-channel tolerance between the field and the independent model below:
// the model samples the Gaussian without truncation and rounds once.
constexpr int kTolerance = 6;

QFont Font(const QString& family, int points) {
    QFont font(family);
    font.setPointSize(points);
    return font;
}

// The text alone, drawn in color with its top-left corner at the origin.
void DrawReferenceText(QImage& canvas, const QFont& font, QColor color) {
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.setPen(color);
    // The baseline sits at the ascent, so the top of the text lands on y = 0, where the field is
    // expected to draw it.
    painter.drawText(QPoint(0, QFontMetrics(font).ascent()), QString::fromLatin1(kText));
}

// What the field must show: the text's coverage shifted by offset and blurred
// with a Gaussian of the given sigma, in the shadow colour, with the text on top.
QImage ExpectedDrawing(const QFont& font, QPoint offset, double sigma) {
    QImage mask = Canvas(kFieldSize, Qt::transparent);
    DrawReferenceText(mask, font, Qt::black);
    // The kernel reaches five sigmas each way; for sigma 1.0 that is 5 pixels, an 11 by 11 window
    // of 121 weights whose sum later normalizes the blur.
    const int reach = static_cast<int>(std::ceil(5 * sigma));
    std::vector<double> weights;
    double total = 0;
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            weights.push_back(std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma)));
            total += weights.back();
        }
    }
    QImage expected = Canvas(kFieldSize, Qt::transparent);
    for (int y = 0; y < kFieldSize.height(); ++y) {
        for (int x = 0; x < kFieldSize.width(); ++x) {
            double alpha = 0;
            size_t k = 0;
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx, ++k) {
                    // Reading the mask at minus the offset moves the shadow by plus the offset:
                    // with offset (2, 2), output pixel (12, 12) centres its window on mask pixel
                    // (10, 10).
                    const int sx = x - offset.x() + dx;
                    const int sy = y - offset.y() + dy;
                    // Samples outside the canvas add nothing while their weights stay in the
                    // total, so the blur fades toward transparent at the edges.
                    if (mask.rect().contains(sx, sy)) {
                        alpha += weights[k] * qAlpha(mask.pixel(sx, sy));
                    }
                }
            }
            const int a = static_cast<int>(std::lround(alpha / total));
            // The colour channels are scaled by alpha, putting the shadow in the background
            // colour; for pure red the pixel is (a, 0, 0, a).
            expected.setPixel(x, y, qRgba(a * kBackground.red() / 255, 0, 0, a));
        }
    }
    DrawReferenceText(expected, font, kTextColor);
    return expected;
}

QImage DrawField(ZRDropShadowTextField& field) {
    QImage canvas = Canvas(field.size(), Qt::transparent);
    RenderExposed(field, canvas, field.rect());
    return canvas;
}

// The field under test: 13-point DejaVu Sans, blue text on red, 200 x 60.
void Configure(ZRDropShadowTextField& field, const QFont& font) {
    field.resize(kFieldSize);
    field.setFont(font);
    QPalette palette = field.palette();
    palette.setColor(field.foregroundRole(), kTextColor);
    palette.setColor(field.backgroundRole(), kBackground);
    field.setPalette(palette);
    field.setText(QString::fromLatin1(kText));
}

TEST(ZRDropShadowTextField, EmptyStringDrawsNothingAtAll) {
    SolidWidget parent(Qt::green);
    parent.resize(kFieldSize + QSize(20, 20));
    // While the text is empty only the parent's green may show; neither the Box frame nor a shadow
    // may appear.
    ZRDropShadowTextField field(&parent);
    Configure(field, Font(QStringLiteral("DejaVu Sans"), 13));
    field.move(10, 10);
    field.setFrameStyle(QFrame::Box | QFrame::Plain);
    field.setText(QString());

    QImage canvas = Canvas(parent.size(), Qt::transparent);
    parent.render(&canvas);
    EXPECT_EQ(MaxDifference(canvas, Canvas(parent.size(), Qt::green)), 0);

    // The same field with a string draws over the parent.
    field.setText(QString::fromLatin1(kText));
    parent.render(&canvas);
    EXPECT_GT(MaxDifference(canvas, Canvas(parent.size(), Qt::green)), 100);
}

TEST(ZRDropShadowTextField, TextAtTheOriginWithShadowTwoRightTwoDownBlurredRadiusTwo) {
    // Without an installed Osaka the field must fall back to its own font, so the DejaVu Sans
    // model below applies.
    ASSERT_FALSE(QFontDatabase::hasFamily(QStringLiteral("Osaka")))
        << "this case checks the fallback to the field's own font";
    const QFont font = Font(QStringLiteral("DejaVu Sans"), 13);
    const QImage expected = ExpectedDrawing(font, QPoint(2, 2), 1.0);

    const Qt::Alignment alignments[] = {Qt::AlignLeft | Qt::AlignTop, Qt::AlignCenter,
                                        Qt::AlignRight | Qt::AlignBottom};
    // One expected image serves every alignment, so the field must place its text at the origin
    // whatever alignment is set.
    for (Qt::Alignment alignment : alignments) {
        ZRDropShadowTextField field;
        Configure(field, font);
        field.setAlignment(alignment);
        EXPECT_LE(MaxDifference(DrawField(field), expected), kTolerance)
            << "alignment " << alignment;
    }
}

TEST(ZRDropShadowTextField, ShadowModelTellsWrongGeometryApart) {
    // The model of the test above would catch a shadow that is misplaced, not
    // blurred as asked, or in another colour.
    const QFont font = Font(QStringLiteral("DejaVu Sans"), 13);
    ZRDropShadowTextField field;
    Configure(field, font);
    const QImage drawn = DrawField(field);
    // A shadow moved up instead of down, blurred twice as wide or hardly blurred at all must each
    // miss by more than four times the tolerance, so a tolerance of 6 cannot hide such errors.
    EXPECT_GT(MaxDifference(drawn, ExpectedDrawing(font, QPoint(2, -2), 1.0)), 4 * kTolerance);
    EXPECT_GT(MaxDifference(drawn, ExpectedDrawing(font, QPoint(2, 2), 2.0)), 4 * kTolerance);
    EXPECT_GT(MaxDifference(drawn, ExpectedDrawing(font, QPoint(2, 2), 0.3)), 4 * kTolerance);

    // Changing only the background role must change the image, since the shadow takes its colour
    // from that role.
    QPalette palette = field.palette();
    palette.setColor(field.backgroundRole(), Qt::green);
    field.setPalette(palette);
    EXPECT_GT(MaxDifference(DrawField(field), drawn), 4 * kTolerance);
}

// Sets up a font family named "Osaka" for the process: DejaVu Sans with its
// naming table replaced.
class OsakaFont {
  public:
    OsakaFont() {
        QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        if (file.open(QIODevice::ReadOnly)) {
            // If the font file cannot be read or the font database rejects the renamed data, m_Id
            // stays negative and IsInstalled reports false.
            m_Id = QFontDatabase::addApplicationFontFromData(Renamed(file.readAll()));
        }
    }
    ~OsakaFont() {
        if (m_Id >= 0) {
            QFontDatabase::removeApplicationFont(m_Id);
        }
    }
    bool IsInstalled() const {
        return m_Id >= 0 &&
               QFontDatabase::applicationFontFamilies(m_Id) == QStringList{QStringLiteral("Osaka")};
    }

  private:
    static void Put16(QByteArray& out, quint16 value) {
        // Writes the value high byte first, the big-endian order that font tables use.
        out.append(char(value >> 8)).append(char(value & 0xff));
    }

    // A naming table (format 0) with family "Osaka", style "Regular".
    static QByteArray NameTable() {
        const QString strings[] = {QStringLiteral("Osaka"), QStringLiteral("Regular"),
                                   QStringLiteral("Osaka"), QStringLiteral("Osaka")};
        const quint16 ids[] = {1, 2, 4, 6};
        QByteArray table, storage;
        // The header is three 16-bit fields: format 0, four records, and the storage offset 6 + 12
        // * 4 = 54, the size of this header plus four 12-byte records.
        Put16(table, 0);
        Put16(table, 4);
        Put16(table, 6 + 12 * 4);
        for (int i = 0; i < 4; ++i) {
            QByteArray utf16;
            for (QChar c : strings[i]) {
                Put16(utf16, c.unicode());
            }
            // Each record is six 16-bit fields, the last two giving the string's byte length and
            // its offset into the storage after the records; the strings themselves are stored as
            // big-endian UTF-16.
            for (quint16 field : {quint16(3), quint16(1), quint16(0x409), ids[i],
                                  quint16(utf16.size()), quint16(storage.size())}) {
                Put16(table, field);
            }
            storage += utf16;
        }
        return table + storage;
    }

    // The font with its "name" table moved to the end and replaced.
    static QByteArray Renamed(QByteArray font) {
        // Data too short for the 12-byte header, or without a name record, gives an empty array,
        // which the font database then refuses.
        if (font.size() < 12) {
            return {};
        }
        const auto* bytes = reinterpret_cast<const uchar*>(font.constData());
        // The table count is the big-endian 16-bit value at byte 4, and the table records start at
        // byte 12, 16 bytes each: tag, checksum, offset and length.
        const int tables = qFromBigEndian<quint16>(bytes + 4);
        for (int i = 0; i < tables; ++i) {
            const int record = 12 + 16 * i;
            if (font.mid(record, 4) != "name") {
                continue;
            }
            // Padding to a multiple of four keeps the appended table's offset aligned; the old
            // name table stays in the data, but the record no longer points to it.
            while (font.size() % 4 != 0) {
                font.append('\0');
            }
            const QByteArray table = NameTable();
            const quint32 offset = qToBigEndian(static_cast<quint32>(font.size()));
            const quint32 length = qToBigEndian(static_cast<quint32>(table.size()));
            font.replace(record + 8, 4, reinterpret_cast<const char*>(&offset), 4);
            font.replace(record + 12, 4, reinterpret_cast<const char*>(&length), 4);
            return font + table;
        }
        return {};
    }

    int m_Id = -1;
};

TEST(ZRDropShadowTextField, DrawsInOsakaAtTheFieldsPointSizeWhenInstalled) {
    OsakaFont osaka;
    ASSERT_TRUE(osaka.IsInstalled());
    const QFont serif = Font(QStringLiteral("DejaVu Serif"), 13);
    const QFont osaka13 = Font(QStringLiteral("Osaka"), 13);

    // A transparent background colour hides the shadow and leaves the text.
    ZRDropShadowTextField field;
    Configure(field, serif);
    QPalette palette = field.palette();
    palette.setColor(field.backgroundRole(), Qt::transparent);
    field.setPalette(palette);
    const QImage drawn = DrawField(field);

    QImage inOsaka = Canvas(kFieldSize, Qt::transparent);
    DrawReferenceText(inOsaka, osaka13, kTextColor);
    QImage inSerif = Canvas(kFieldSize, Qt::transparent);
    DrawReferenceText(inSerif, serif, kTextColor);
    // Matching Osaka within 2 while missing DejaVu Serif by over 100 shows that the family was
    // swapped and the 13-point size kept.
    EXPECT_LE(MaxDifference(drawn, inOsaka), 2);
    EXPECT_GT(MaxDifference(drawn, inSerif), 100);
}

}  // namespace
