// Paragraph properties of an RTF paragraph, in RTF's own units: lengths are
// in twips (1/20 point, 1/1440 inch), as \sb, \sa, \li and the rest give them.
//
// Line spacing follows \sl and \slmult: 0 is single spacing; with
// lineMultiple the value is in 240ths of a line (\sl360\slmult1 is one and a
// half lines); otherwise a positive value is a least height and a negative
// value an exact height of |value| twips.
#pragma once

struct RtfParagraphFormat {
    enum class Alignment { Left, Centre, Right, Justify };

    // Lengths beyond 22 inches are held at this many twips.
    static constexpr int kMaxTwips = 31680;

    Alignment alignment = Alignment::Left;
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineSpacing = 0;
    bool lineMultiple = false;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstLineIndent = 0;  // relative to leftIndent; negative for a hanging line

    bool operator==(const RtfParagraphFormat&) const = default;
};
