// The Qt adapter: formats, blocks and text of the QTextDocument it fills.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <string>
#include <vector>

#include "rtf/RtfQtDocument.h"

namespace {

using Status = RtfReader::Status;

// The format of one fragment as the tests see it, compared field by field by ExpectFragments; test
// tables build these with brace initialisers in field order.
struct Fragment {
    QString text;
    bool bold;
    bool italic;
    bool underline;
    double points;
    QColor color;  // invalid: no colour of its own
};

// The fragments of one block, in order.
std::vector<Fragment> Fragments(const QTextBlock& block) {
    std::vector<Fragment> out;
    // A QTextFragment is a stretch of the block with one character format, so each format change
    // in the RTF shows up as a new entry here.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        // The foreground counts only when the format carries it as a property, so a fragment with
        // no colour of its own yields an invalid QColor and compares equal to the tests' "none".
        const QColor color = format.hasProperty(QTextFormat::ForegroundBrush)
                                 ? format.foreground().color()
                                 : QColor();
        // Bold is taken as weight exactly QFont::Bold, so any other weight reads as not bold.
        out.push_back(Fragment{fragment.text(), format.fontWeight() == QFont::Bold,
                               format.fontItalic(), format.fontUnderline(), format.fontPointSize(),
                               color});
    }
    return out;
}

void ExpectFragments(const QTextBlock& block, const std::vector<Fragment>& expected) {
    const std::vector<Fragment> actual = Fragments(block);
    // The ASSERT returns from this helper on a count mismatch, so the indexed loop below never
    // reads past either vector; the block's text is printed to show which block failed.
    ASSERT_EQ(actual.size(), expected.size()) << block.text().toStdString();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Each failure below is labelled with the fragment's index and its expected text.
        SCOPED_TRACE("fragment " + std::to_string(i) + ": " + expected[i].text.toStdString());
        EXPECT_EQ(actual[i].text, expected[i].text);
        EXPECT_EQ(actual[i].bold, expected[i].bold);
        EXPECT_EQ(actual[i].italic, expected[i].italic);
        EXPECT_EQ(actual[i].underline, expected[i].underline);
        // Sizes like 10.5 come from half-point values, so they are compared as doubles rather than
        // truncated.
        EXPECT_DOUBLE_EQ(actual[i].points, expected[i].points);
        EXPECT_EQ(actual[i].color, expected[i].color);
    }
}

// Parses with a default-limit reader; a non-Ok status is recorded as a test failure, but the
// document is still returned so the caller's checks go on.
RtfDocument Parse(const char* rtf) {
    RtfDocument document;
    EXPECT_EQ(RtfReader().Parse(rtf, document), Status::Ok);
    return document;
}

const char* const kLicence =
    R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Helvetica;}{\f1\fcharset128 Osaka;}})"
    R"({\colortbl;\red200\green0\blue0;})"
    "\n"
    R"(\f0\fs28 Title \b Bold\b0  \i It\i0  \ul Un\ulnone  {\cf1 Red}\par)"
    "\n"
    R"(\fs21 small\line next\tab end\par)"
    "\n"
    R"(\par)"
    "\n"
    R"(\f1 \'93\'fa\'96\'7b\'8c\'ea \f0\uc0\u26085\u26412\u35486 })";

// \fs counts half points: \fs28 gives 14 points and \fs21 gives 10.5, which is why the sizes below
// are halves of the RTF values.
TEST(RtfQtDocument, FormatsPerFragment) {
    QTextDocument target;
    RtfQtDocument::Fill(Parse(kLicence), target);
    // Three \par end three paragraphs, and the text after the last \par is a fourth paragraph of
    // its own.
    ASSERT_EQ(target.blockCount(), 4);

    const QColor none;
    ExpectFragments(target.findBlockByNumber(0),
                    {
                        {"Title ", false, false, false, 14, none},
                        {"Bold", true, false, false, 14, none},
                        {" ", false, false, false, 14, none},
                        {"It", false, true, false, 14, none},
                        {" ", false, false, false, 14, none},
                        {"Un", false, false, true, 14, none},
                        {" ", false, false, false, 14, none},
                        {"Red", false, false, false, 14, QColor(200, 0, 0)},
                    });
    // \line stays inside the block as QChar::LineSeparator and \tab becomes a tab character, so
    // with one format the whole block is a single fragment.
    ExpectFragments(
        target.findBlockByNumber(1),
        {{QString("small") + QChar::LineSeparator + "next\tend", false, false, false, 10.5, none}});
    // The empty paragraph has no fragments, yet its block format keeps the 10.5 points in effect
    // at its \par, which gives the empty line its height.
    EXPECT_TRUE(target.findBlockByNumber(2).text().isEmpty());
    EXPECT_DOUBLE_EQ(target.findBlockByNumber(2).charFormat().fontPointSize(), 10.5);
    // The space between the two spellings is the literal space that follows the last hex escape,
    // before \f0.
    ExpectFragments(target.findBlockByNumber(3),
                    {{QString::fromUtf8("日本語 日本語"), false, false, false, 10.5, none}});
}

// Japanese from \'hh in Shift-JIS (code page 932) and from \uN alike.
TEST(RtfQtDocument, JapaneseText) {
    QTextDocument target;
    RtfQtDocument::Fill(
        Parse(
            R"({\rtf1\ansi\ansicpg932 \'82\'b1\'82\'f1\'82\'c9\'82\'bf\'82\'cd\par )"
            R"(\uc2\u12371\'82\'b1\u12435\'82\'f1\u12395\'82\'c9\u12385\'82\'bf\u12399\'82\'cd})"),
        target);
    ASSERT_EQ(target.blockCount(), 2);
    const QString hello = QString::fromUtf8("こんにちは");
    EXPECT_EQ(target.findBlockByNumber(0).text(), hello);
    EXPECT_EQ(target.findBlockByNumber(1).text(), hello);
}

TEST(RtfQtDocument, FillReplacesContentAndKeepsUndoSetting) {
    QTextDocument target;
    target.setPlainText("old\nlines\nhere");
    target.setUndoRedoEnabled(true);
    // Fill must drop the three earlier lines; the bold "new" becomes the single block.
    RtfQtDocument::Fill(Parse(R"({\rtf1 {\b new}})"), target);
    EXPECT_EQ(target.toPlainText(), "new");
    EXPECT_EQ(target.blockCount(), 1);
    // Undo stays enabled as the caller set it, while no undo step is available, so neither the old
    // text nor the fill can be undone.
    EXPECT_TRUE(target.isUndoRedoEnabled());
    EXPECT_FALSE(target.isUndoAvailable());

    // A default RtfDocument has no paragraphs, and filling with it clears the target.
    RtfQtDocument::Fill(RtfDocument{}, target);
    EXPECT_TRUE(target.toPlainText().isEmpty());
}

// A licence is bounded before anything is laid out: each of these hostile
// documents is refused by the licence limits.
TEST(RtfQtDocument, LicenceLimitsRefuseHostileDocuments) {
    struct Case {
        const char* name;
        std::string rtf;
    };
    // Short paragraphs are repeated until the text reaches 8 MiB (8u << 20 is 8388608 bytes).
    std::string paragraphs;
    while (paragraphs.size() < (8u << 20)) {
        paragraphs += "A short paragraph of the licence.\\par\n";
    }
    std::string pars;
    // 3000000 copies of the four bytes of \par make 12000000 bytes.
    for (int i = 0; i < 3000000; ++i) {
        pars += "\\par";
    }
    // The last case keeps only the first 400000 bytes of pars, that is 100000 \par, so by its name
    // it is refused by a limit other than input size.
    const Case cases[] = {
        {"a 16 MiB word", "{\\rtf1 " + std::string(16u << 20, 'w') + "}"},
        {"8 MiB of paragraphs", "{\\rtf1 " + paragraphs + "}"},
        {"3 million \\par", "{\\rtf1 " + pars + "}"},
        {"many paragraphs under the byte cap", "{\\rtf1 " + pars.substr(0, 400000) + "}"},
    };
    // One reader serves every case; Parse is called on a const reader.
    const RtfReader reader(RtfReader::LicenceLimits());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtfDocument document;
        EXPECT_EQ(reader.Parse(c.rtf, document), RtfReader::Status::TooLarge);
        // A refused parse leaves the document with no paragraphs.
        EXPECT_TRUE(document.paragraphs.empty());
    }
}

// A word longer than a line gets a break opportunity every kMaxWord
// characters, across runs of other formats too; the text stays the same.
TEST(RtfQtDocument, LongWordsGetBreakOpportunities) {
    // 200 * 1024 gives a word of 204800 characters with no space in it.
    const std::string word(200 * 1024, 'x');
    QTextDocument target;
    // No space separates the long word from the bold "yyyy", so the word runs on across the format
    // change.
    const std::string rtf = "{\\rtf1 short " + word + "{\\b yyyy} end}";
    RtfQtDocument::Fill(Parse(rtf.c_str()), target);
    const QString text = target.toPlainText();
    // U+200B, a zero-width space, is the break opportunity; removing every one of them must give
    // back the original text exactly.
    const QChar breakHere(0x200B);
    QString without = text;
    without.remove(breakHere);
    EXPECT_EQ(without, QString::fromStdString("short " + word + "yyyy end"));
    int longest = 0;
    int current = 0;
    for (const QChar c : text) {
        // current counts characters since the last space or break; a longest run exactly equal to
        // kMaxWord shows the chunks are full-length, even where the bold run joins the long word.
        current = c == breakHere || c.isSpace() ? 0 : current + 1;
        longest = std::max(longest, current);
    }
    EXPECT_EQ(longest, RtfQtDocument::kMaxWord);
    // Short words are left alone.
    RtfQtDocument::Fill(Parse(R"({\rtf1 a few short words})"), target);
    EXPECT_EQ(target.toPlainText(), "a few short words");
}

// A paragraph that is only empty lines keeps its place, so the block count
// matches the paragraph count.
TEST(RtfQtDocument, EmptyParagraphs) {
    QTextDocument target;
    // The final \par ends the empty fourth paragraph without opening a fifth, so the blocks are
    // "", "", "a", "" and the plain text joins them with three newlines.
    RtfQtDocument::Fill(Parse(R"({\rtf1 \par\par a\par\par})"), target);
    EXPECT_EQ(target.blockCount(), 4);
    EXPECT_EQ(target.toPlainText(), "\n\na\n");
}

class RtfQtLoad : public testing::Test {
  protected:
    // Without a temporary directory no file can be written, so the test stops here.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Writes bytes to a file in the temporary directory and returns its path; a failed open is
    // recorded as a failure but the path is still returned.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile is closed when it goes out of scope, so the bytes are on disk before Load
        // reads them.
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(RtfQtLoad, FileIntoTextEdit) {
    const QString path = Write("EULA.rtf", R"({\rtf1 {\i Licence}\par text})");
    QTextEdit edit;
    edit.setReadOnly(true);
    // Load fills the QTextDocument owned by the edit, reached by reference through document().
    EXPECT_EQ(RtfQtDocument::Load(path, *edit.document()), Status::Ok);
    EXPECT_EQ(edit.toPlainText(), "Licence\ntext");
    // The first fragment of the first block must carry the italic from {\i Licence}.
    EXPECT_TRUE(edit.document()->begin().begin().fragment().charFormat().fontItalic());
}

TEST_F(RtfQtLoad, RtfdFolder) {
    // A directory with the .rtf name that holds TXT.rtf is read through that inner file.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("EULA.rtf"));
    Write("EULA.rtf/TXT.rtf", R"({\rtf1 from folder})");
    QTextDocument target;
    EXPECT_EQ(RtfQtDocument::Load(m_dir.filePath("EULA.rtf"), target), Status::Ok);
    EXPECT_EQ(target.toPlainText(), "from folder");
}

TEST_F(RtfQtLoad, FailureLeavesContent) {
    Write("plain.rtf", "no rtf here");
    // The 5000 unclosed braces go beyond the default group depth, so this file fails with TooDeep.
    Write("deep.rtf", QByteArray("{\\rtf1 ") + QByteArray(5000, '{'));
    QTextDocument target;
    target.setPlainText("kept");
    // Each Load fails with its own status, and the target keeps "kept" after all three, so content
    // is replaced only when a load succeeds.
    EXPECT_EQ(RtfQtDocument::Load(m_dir.filePath("missing.rtf"), target), Status::CannotRead);
    EXPECT_EQ(RtfQtDocument::Load(m_dir.filePath("plain.rtf"), target), Status::NotRtf);
    EXPECT_EQ(RtfQtDocument::Load(m_dir.filePath("deep.rtf"), target), Status::TooDeep);
    EXPECT_EQ(target.toPlainText(), "kept");
}

}  // namespace

int main(int argc, char** argv) {
    // A QApplication must exist before any test builds the QTextEdit widget.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
