// Paragraph formats end to end: each RTF paragraph format as the reader keeps
// it and as the block format of the QTextDocument filled from it. Lengths in
// the Qt document are pixels at the screen's logical resolution, which the
// test fixes at 96 dpi (QT_FONT_DPI): 1440 twips are 96 pixels.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <string>

#include "RtfDocumentCheck.h"
#include "rtf/RtfQtDocument.h"

namespace {

using Alignment = RtfParagraphFormat::Alignment;

// Expected block format in pixels; lineHeightType holds a QTextBlockFormat line height type, and
// lineHeight is a percentage for proportional heights and pixels for fixed and minimum ones.
struct QtBlock {
    Qt::Alignment alignment;
    double top, bottom, left, right, indent;
    int lineHeightType;
    double lineHeight;
};

struct FormatCase {
    const char* name;
    std::string rtf;
    RtfParagraphFormat model;
    QtBlock qt;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

// Argument order follows the fields of RtfParagraphFormat: alignment, sb, sa, sl, the
// line-multiple flag, li, ri, fi.
RtfParagraphFormat Format(Alignment alignment, int sb, int sa, int sl, bool multiple, int li,
                          int ri, int fi) {
    return RtfParagraphFormat{alignment, sb, sa, sl, multiple, li, ri, fi};
}

// Held as int because lineHeightType() returns int and QtBlock stores it that way.
constexpr int kSingle = QTextBlockFormat::SingleHeight;
constexpr int kProportional = QTextBlockFormat::ProportionalHeight;
constexpr int kFixed = QTextBlockFormat::FixedHeight;
constexpr int kMinimum = QTextBlockFormat::MinimumHeight;

class ParagraphFormatTable : public testing::TestWithParam<FormatCase> {
  protected:
    // Every expected pixel relies on 96 dpi, where 15 twips make one pixel.
    void SetUp() override {
        ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96.0)
            << "the expected lengths are for 96 dpi";
    }
};

TEST_P(ParagraphFormatTable, ReaderAndQtDocumentAgree) {
    const FormatCase& c = GetParam();
    RtfDocument document;
    ASSERT_EQ(RtfReader().Parse(c.rtf, document), RtfReader::Status::Ok);
    ASSERT_EQ(document.paragraphs.size(), 1u);
    // Describe gives a readable message on failure; operator== then checks the whole format.
    EXPECT_EQ(rtftest::Describe(document.paragraphs[0].format), rtftest::Describe(c.model));
    EXPECT_TRUE(document.paragraphs[0].format == c.model);

    QTextDocument target;
    RtfQtDocument::Fill(document, target);
    // One RTF paragraph must give exactly one block.
    ASSERT_EQ(target.blockCount(), 1);
    const QTextBlockFormat block = target.begin().blockFormat();
    EXPECT_EQ(block.alignment(), c.qt.alignment);
    EXPECT_DOUBLE_EQ(block.topMargin(), c.qt.top);
    EXPECT_DOUBLE_EQ(block.bottomMargin(), c.qt.bottom);
    EXPECT_DOUBLE_EQ(block.leftMargin(), c.qt.left);
    EXPECT_DOUBLE_EQ(block.rightMargin(), c.qt.right);
    EXPECT_DOUBLE_EQ(block.textIndent(), c.qt.indent);
    EXPECT_EQ(block.lineHeightType(), c.qt.lineHeightType);
    EXPECT_DOUBLE_EQ(block.lineHeight(), c.qt.lineHeight);
}

// Worked numbers at 15 twips a pixel: sa120 gives 8, li1440 96, ri720 48, fi-360 -24. sl360 with
// slmult1 is 360/240 = 150 percent; sl480 with slmult0 is at least 32 pixels; sl-300 is exactly
// 20; sl0 stays single whatever slmult says. In LeftAfterPard, \pard resets the earlier \qc.
INSTANTIATE_TEST_SUITE_P(
    Formats, ParagraphFormatTable,
    testing::Values(FormatCase{"Default",
                               R"({\rtf1 x})",
                               RtfParagraphFormat{},
                               {Qt::AlignLeft, 0, 0, 0, 0, 0, kSingle, 0}},
                    FormatCase{"LeftAfterPard",
                               R"({\rtf1 \qc\pard\ql x})",
                               RtfParagraphFormat{},
                               {Qt::AlignLeft, 0, 0, 0, 0, 0, kSingle, 0}},
                    FormatCase{"CentredWithSpaceAfter",
                               R"({\rtf1 \qc\sa120 x})",
                               Format(Alignment::Centre, 0, 120, 0, false, 0, 0, 0),
                               {Qt::AlignHCenter, 0, 8, 0, 0, 0, kSingle, 0}},
                    FormatCase{"RightWithSpaceBefore",
                               R"({\rtf1 \qr\sb240 x})",
                               Format(Alignment::Right, 240, 0, 0, false, 0, 0, 0),
                               {Qt::AlignRight, 16, 0, 0, 0, 0, kSingle, 0}},
                    FormatCase{"Justified",
                               R"({\rtf1 \qj x})",
                               Format(Alignment::Justify, 0, 0, 0, false, 0, 0, 0),
                               {Qt::AlignJustify, 0, 0, 0, 0, 0, kSingle, 0}},
                    FormatCase{"Indents",
                               R"({\rtf1 \li1440\ri720\fi-360 x})",
                               Format(Alignment::Left, 0, 0, 0, false, 1440, 720, -360),
                               {Qt::AlignLeft, 0, 0, 96, 48, -24, kSingle, 0}},
                    FormatCase{"FirstLineIn",
                               R"({\rtf1 \fi720 x})",
                               Format(Alignment::Left, 0, 0, 0, false, 0, 0, 720),
                               {Qt::AlignLeft, 0, 0, 0, 0, 48, kSingle, 0}},
                    FormatCase{"OneAndAHalfLines",
                               R"({\rtf1 \sl360\slmult1 x})",
                               Format(Alignment::Left, 0, 0, 360, true, 0, 0, 0),
                               {Qt::AlignLeft, 0, 0, 0, 0, 0, kProportional, 150}},
                    FormatCase{"DoubleLines",
                               R"({\rtf1 \sl480\slmult1 x})",
                               Format(Alignment::Left, 0, 0, 480, true, 0, 0, 0),
                               {Qt::AlignLeft, 0, 0, 0, 0, 0, kProportional, 200}},
                    FormatCase{"AtLeast",
                               R"({\rtf1 \sl480\slmult0 x})",
                               Format(Alignment::Left, 0, 0, 480, false, 0, 0, 0),
                               {Qt::AlignLeft, 0, 0, 0, 0, 0, kMinimum, 32}},
                    FormatCase{"Exactly",
                               R"({\rtf1 \sl-300\slmult0 x})",
                               Format(Alignment::Left, 0, 0, -300, false, 0, 0, 0),
                               {Qt::AlignLeft, 0, 0, 0, 0, 0, kFixed, 20}},
                    FormatCase{"SingleWhenZero",
                               R"({\rtf1 \sl0\slmult1 x})",
                               Format(Alignment::Left, 0, 0, 0, true, 0, 0, 0),
                               {Qt::AlignLeft, 0, 0, 0, 0, 0, kSingle, 0}},
                    FormatCase{"Everything",
                               R"({\rtf1 \qc\sb60\sa180\sl-240\li360\ri1440\fi-180 x})",
                               Format(Alignment::Centre, 60, 180, -240, false, 360, 1440, -180),
                               {Qt::AlignHCenter, 4, 12, 24, 96, -12, kFixed, 16}}),
    [](const testing::TestParamInfo<FormatCase>& test) { return std::string(test.param.name); });

// A list item's marker opens its block, followed by a tab that reaches the
// left indent, so the text of the first line starts where the others do.
TEST(RtfQtParagraphs, ListMarkerAndHangingIndent) {
    // The \listtext group supplies each marker, so its \b bolds only the marker; \pard drops the
    // indents, so "After" is no list item.
    RtfDocument document;
    ASSERT_EQ(
        RtfReader().Parse(
            R"({\rtf1 \li720\fi-360{\listtext\b 1.\tab}First\par{\listtext 2.\tab}Second\par\pard After})",
            document),
        RtfReader::Status::Ok);
    QTextDocument target;
    RtfQtDocument::Fill(document, target);
    ASSERT_EQ(target.blockCount(), 3);

    const QTextBlock first = target.findBlockByNumber(0);
    EXPECT_EQ(first.text(), "1.\tFirst");
    // li720 gives a 48-pixel left margin and fi-360 a -24 text indent, so the first line starts at
    // 24 pixels.
    EXPECT_DOUBLE_EQ(first.blockFormat().leftMargin(), 48);
    EXPECT_DOUBLE_EQ(first.blockFormat().textIndent(), -24);
    const QList<QTextOption::Tab> tabs = first.blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 1);
    // Measured from the first line's start at 24 pixels, a stop at 24 reaches the 48-pixel left
    // margin.
    EXPECT_DOUBLE_EQ(tabs[0].position, 24);  // from the first line's start to the indent
    // The marker and its tab form one fragment in the marker's bold format; the paragraph text is
    // the next fragment.
    EXPECT_EQ(first.begin().fragment().text(), "1.\t");
    EXPECT_EQ(first.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    QTextBlock::iterator text = first.begin();
    ++text;
    EXPECT_EQ(text.fragment().text(), "First");
    EXPECT_NE(text.fragment().charFormat().fontWeight(), QFont::Bold);

    EXPECT_EQ(target.findBlockByNumber(1).text(), "2.\tSecond");
    EXPECT_EQ(target.findBlockByNumber(2).text(), "After");
    // A paragraph without a marker gets no tab stop.
    EXPECT_TRUE(target.findBlockByNumber(2).blockFormat().tabPositions().isEmpty());
}

// Laid out, the text after the marker starts at the left indent, where the
// item's second line starts too.
TEST(RtfQtParagraphs, ListItemTextLinesUp) {
    RtfDocument document;
    ASSERT_EQ(
        RtfReader().Parse(
            R"({\rtf1 \li1440\fi-720{\listtext 1.\tab}one two three four five six seven eight nine ten})",
            document),
        RtfReader::Status::Ok);
    QTextDocument target;
    // With no document margin, line x positions equal block offsets; the 200-pixel width makes the
    // long text wrap onto a second line.
    target.setDocumentMargin(0);
    target.setTextWidth(200);
    RtfQtDocument::Fill(document, target);
    QTextLayout* layout = target.begin().layout();
    ASSERT_NE(layout, nullptr);
    target.documentLayout();  // lays the document out
    // A second line is needed to compare where wrapped text starts.
    ASSERT_GE(layout->lineCount(), 2);
    const QTextLine first = layout->lineAt(0);
    const int textStart = 3;          // after "1." and the tab
    // li1440 + fi-720 is 96 - 48 = 48 pixels.
    EXPECT_NEAR(first.x(), 48, 0.5);  // the marker at li + fi
    // Position 3 is just past the marker and the tab, which must land on the 96-pixel left margin.
    EXPECT_NEAR(first.cursorToX(textStart), 96, 0.5);
    EXPECT_NEAR(layout->lineAt(1).x(), 96, 0.5);
}

// The demo licence asks for a centred title and space after each paragraph.
TEST(RtfQtParagraphs, DemoLicence) {
    const char* source = std::getenv("ZV_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "ZV_SOURCE_DIR is not set";
    QTextDocument target;
    ASSERT_EQ(RtfQtDocument::Load(QString::fromUtf8(source) + "/demo/texts/EULA.rtf", target),
              RtfReader::Status::Ok);
    ASSERT_GT(target.blockCount(), 4);
    // The first two blocks are titles; their 8-pixel bottom margin is sa120.
    for (int title = 0; title < 2; ++title) {
        const QTextBlockFormat format = target.findBlockByNumber(title).blockFormat();
        EXPECT_EQ(format.alignment(), Qt::AlignHCenter) << title;
        EXPECT_DOUBLE_EQ(format.bottomMargin(), 8) << title;
    }
    // Block 3 is ordinary body text; block 4's 4 pixels correspond to sa60.
    const QTextBlockFormat body = target.findBlockByNumber(3).blockFormat();
    EXPECT_EQ(body.alignment(), Qt::AlignLeft);
    EXPECT_DOUBLE_EQ(body.bottomMargin(), 8);
    EXPECT_DOUBLE_EQ(target.findBlockByNumber(4).blockFormat().bottomMargin(), 4);
}

}  // namespace
