#include "rtf/RtfQtDocument.h"

#include <cstdlib>

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {

QTextCharFormat ToQt(const RtfCharFormat& format) {
    QTextCharFormat qt;
    qt.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
    qt.setFontItalic(format.italic);
    qt.setFontUnderline(format.underline);
    qt.setFontPointSize(format.PointSize());
    if (format.color) {
        qt.setForeground(QColor(format.color->red, format.color->green, format.color->blue));
    }
    return qt;
}

QString ToQt(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Document units per twip. A QTextDocument lays text out in pixels at the
// screen's logical resolution (the one that turns the runs' point sizes into
// pixels), so lengths follow the text when the font resolution changes.
double UnitsPerTwip() {
    double dpi = 96.0;
    if (qGuiApp != nullptr && QGuiApplication::primaryScreen() != nullptr) {
        dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    }
    return dpi / 1440.0;
}

Qt::Alignment ToQt(RtfParagraphFormat::Alignment alignment) {
    switch (alignment) {
        case RtfParagraphFormat::Alignment::Centre:
            return Qt::AlignHCenter;
        case RtfParagraphFormat::Alignment::Right:
            return Qt::AlignRight;
        case RtfParagraphFormat::Alignment::Justify:
            return Qt::AlignJustify;
        case RtfParagraphFormat::Alignment::Left:
            break;
    }
    return Qt::AlignLeft;
}

// \sl: 240ths of a line with \slmult1, else at least (positive) or exactly
// (negative) that many twips; 0 is single spacing.
void SetLineSpacing(const RtfParagraphFormat& format, double unit, QTextBlockFormat& qt) {
    const int spacing = format.lineSpacing;
    if (spacing == 0) {
        return;
    }
    if (format.lineMultiple && spacing > 0) {
        qt.setLineHeight(spacing * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
    } else if (format.lineMultiple || spacing < 0) {
        qt.setLineHeight(std::abs(spacing) * unit, QTextBlockFormat::FixedHeight);
    } else {
        qt.setLineHeight(spacing * unit, QTextBlockFormat::MinimumHeight);
    }
}

// A list item's marker is followed by a tab that reaches the left indent, so
// that the text of its first line lines up with the following lines. Qt
// measures tab positions from the start of the line, which for the first
// line is the left indent plus the (negative) first-line indent.
QTextBlockFormat ToQt(const RtfParagraph& paragraph, double unit) {
    const RtfParagraphFormat& format = paragraph.format;
    QTextBlockFormat qt;
    qt.setAlignment(ToQt(format.alignment));
    qt.setTopMargin(format.spaceBefore * unit);
    qt.setBottomMargin(format.spaceAfter * unit);
    qt.setLeftMargin(format.leftIndent * unit);
    qt.setRightMargin(format.rightIndent * unit);
    qt.setTextIndent(format.firstLineIndent * unit);
    SetLineSpacing(format, unit, qt);
    if (!paragraph.marker.empty() && format.firstLineIndent < 0) {
        qt.setTabPositions(
            {QTextOption::Tab(-format.firstLineIndent * unit, QTextOption::LeftTab)});
    }
    return qt;
}

// text with a zero-width space after every kMaxWord characters of a word;
// *word carries the length of the word so far from one run to the next.
QString BreakLongWords(const QString& text, int* word) {
    QString out;
    out.reserve(text.size() + text.size() / RtfQtDocument::kMaxWord);
    for (const QChar c : text) {
        if (c.isSpace() || c == QChar(0x200B)) {
            *word = 0;
        } else if (++*word > RtfQtDocument::kMaxWord && !c.isLowSurrogate()) {
            out += QChar(0x200B);
            *word = 1;
        }
        out += c;
    }
    return out;
}

}  // namespace

void RtfQtDocument::Fill(const RtfDocument& document, QTextDocument& target) {
    // The undo history would keep a second copy of the whole text.
    const bool undo = target.isUndoRedoEnabled();
    target.setUndoRedoEnabled(false);
    target.clear();
    QTextCursor cursor(&target);
    cursor.beginEditBlock();
    const double unit = UnitsPerTwip();
    bool first = true;
    for (const RtfParagraph& paragraph : document.paragraphs) {
        const QTextCharFormat blockCharFormat = ToQt(paragraph.markFormat);
        const QTextBlockFormat blockFormat = ToQt(paragraph, unit);
        if (first) {
            cursor.setBlockFormat(blockFormat);
            cursor.setBlockCharFormat(blockCharFormat);
            first = false;
        } else {
            cursor.insertBlock(blockFormat, blockCharFormat);
        }
        if (!paragraph.marker.empty()) {
            cursor.insertText(ToQt(paragraph.marker) + QLatin1Char('\t'),
                              ToQt(paragraph.markerFormat));
        }
        int word = 0;
        for (const RtfRun& run : paragraph.runs) {
            cursor.insertText(BreakLongWords(ToQt(run.text), &word), ToQt(run.format));
        }
    }
    cursor.endEditBlock();
    target.setUndoRedoEnabled(undo);
}

RtfReader::Status RtfQtDocument::Load(const QString& path, QTextDocument& target,
                                      const RtfReader& reader) {
    RtfDocument document;
    const RtfReader::Status status =
        reader.ReadFile(QFile::encodeName(path).toStdString(), document);
    if (status == RtfReader::Status::Ok) {
        Fill(document, target);
    }
    return status;
}
