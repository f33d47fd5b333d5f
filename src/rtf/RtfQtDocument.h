// Shows RTF documents in Qt text widgets: fills a QTextDocument (for example
// a QTextEdit's document()) from an RtfDocument, one text block per paragraph
// and one character format per run. Text in the automatic colour keeps the
// widget's own text colour. Paragraph properties become the block's format
// (alignment, margins, first-line indent, line height; twips turned into
// pixels at the screen's logical resolution), and a list item's marker is
// written at the start of its block, followed by a tab. A word longer than
// kMaxWord characters gets a break opportunity (a zero-width space) after
// every kMaxWord characters, so that laying it out never has to search one
// enormous word for a place to break.
#pragma once

#include <QString>

#include "rtf/RtfDocument.h"
#include "rtf/RtfReader.h"

class QTextDocument;

class RtfQtDocument {
  public:
    static constexpr int kMaxWord = 64;

    // Replaces the content of target with document.
    static void Fill(const RtfDocument& document, QTextDocument& target);

    // Reads the RTF file or RTFD folder at path and, when it was read whole,
    // replaces the content of target with it. On any other status target is
    // left as it was.
    static RtfReader::Status Load(const QString& path, QTextDocument& target,
                                  const RtfReader& reader = RtfReader());
};
