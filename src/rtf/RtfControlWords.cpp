/*
 * Looks up RTF control words in one compile-time table of name, Word and character entries.
 * Several names may map to the same Word: \li and \lin, \row and \par, every underline style.
 * Lookup binary-searches the table by name. The static_assert below the table rejects the build if
 * an entry is ever put out of order, because a misplaced entry would otherwise just never be
 * found. An unknown name comes back as an Entry holding the caller's own name view and
 * Word::Unknown, so that view lives only as long as the caller's text.
 */
#include "rtf/RtfControlWords.h"

#include <algorithm>
#include <array>

namespace {

using Word = RtfControlWords::Word;
using Entry = RtfControlWords::Entry;

// Entry for a destination whose whole group is skipped by the reader; the character field is
// unused and left 0.
constexpr Entry Dest(std::string_view name) {
    return {name, Word::SkipDestination, 0};
}
// Entry for a word that stands for one fixed UTF-16 unit, carried in the character field.
constexpr Entry Char(std::string_view name, char16_t c) {
    return {name, Word::Character, c};
}

// Sorted by name (byte order) for binary search.
constexpr std::array kWords = {
    Entry{"NeXTGraphic", Word::Attachment, 0},
    Entry{"ansi", Word::Ansi, 0},
    Entry{"ansicpg", Word::AnsiCodePage, 0},
    Dest("author"),
    Entry{"b", Word::Bold, 0},
    Entry{"bin", Word::Binary, 0},
    Dest("bkmkend"),
    Dest("bkmkstart"),
    Entry{"blue", Word::Blue, 0},
    Char("bullet", 0x2022),
    Dest("buptim"),
    Entry{"cell", Word::Tab, 0},
    Entry{"cf", Word::ColorForeground, 0},
    Entry{"colortbl", Word::ColorTable, 0},
    Entry{"column", Word::Break, 0},
    Dest("comment"),
    Entry{"cpg", Word::FontCodePage, 0},
    Dest("creatim"),
    Dest("datafield"),
    Entry{"deff", Word::DefaultFont, 0},
    Dest("doccomm"),
    Char("emdash", 0x2014),
    Char("emspace", 0x2003),
    Char("endash", 0x2013),
    Char("enspace", 0x2002),
    Entry{"f", Word::Font, 0},
    Entry{"fcharset", Word::FontCharset, 0},
    Entry{"fi", Word::FirstIndent, 0},
    Dest("filetbl"),
    Dest("fldinst"),
    Entry{"fonttbl", Word::FontTable, 0},
    Dest("footer"),
    Dest("footerf"),
    Dest("footerl"),
    Dest("footerr"),
    Dest("footnote"),
    Entry{"fs", Word::FontSize, 0},
    Dest("ftncn"),
    Dest("ftnsep"),
    Dest("ftnsepc"),
    Dest("generator"),
    Entry{"green", Word::Green, 0},
    Dest("header"),
    Dest("headerf"),
    Dest("headerl"),
    Dest("headerr"),
    Entry{"i", Word::Italic, 0},
    Dest("info"),
    Dest("keywords"),
    Char("ldblquote", 0x201C),
    Entry{"li", Word::LeftIndent, 0},
    Entry{"lin", Word::LeftIndent, 0},
    Entry{"line", Word::Line, 0},
    Dest("listoverridetable"),
    Dest("listtable"),
    Entry{"listtext", Word::ListText, 0},
    Char("lquote", 0x2018),
    Entry{"ls", Word::ListOverride, 0},
    Char("ltrmark", 0x200E),
    Entry{"mac", Word::Mac, 0},
    Dest("nonshppict"),
    Dest("objdata"),
    Dest("object"),
    Dest("operator"),
    Entry{"page", Word::Break, 0},
    Entry{"par", Word::Paragraph, 0},
    Entry{"pard", Word::ParagraphDefaults, 0},
    Entry{"pc", Word::Pc, 0},
    Entry{"pca", Word::Pca, 0},
    Dest("pict"),
    Entry{"plain", Word::Plain, 0},
    Entry{"pn", Word::Numbering, 0},
    Entry{"pndec", Word::NumberingStyle, u'1'},
    Entry{"pnlcltr", Word::NumberingStyle, u'a'},
    Entry{"pnlcrm", Word::NumberingStyle, u'i'},
    Entry{"pnlvlblt", Word::NumberingBullet, 0},
    Entry{"pnlvlbody", Word::NumberingBody, 0},
    Entry{"pnlvlcont", Word::NumberingContinue, 0},
    Dest("pnseclvl"),
    Entry{"pnstart", Word::NumberingStart, 0},
    Entry{"pntext", Word::ListText, 0},
    Dest("pntxta"),
    Dest("pntxtb"),
    Entry{"pnucltr", Word::NumberingStyle, u'A'},
    Entry{"pnucrm", Word::NumberingStyle, u'I'},
    Dest("printim"),
    Dest("private"),
    Entry{"qc", Word::AlignCentre, 0},
    Entry{"qd", Word::AlignJustify, 0},
    Entry{"qj", Word::AlignJustify, 0},
    Entry{"ql", Word::AlignLeft, 0},
    Char("qmspace", 0x2005),
    Entry{"qr", Word::AlignRight, 0},
    Char("rdblquote", 0x201D),
    Entry{"red", Word::Red, 0},
    Dest("revtbl"),
    Dest("revtim"),
    Entry{"ri", Word::RightIndent, 0},
    Entry{"rin", Word::RightIndent, 0},
    Entry{"row", Word::Paragraph, 0},
    Char("rquote", 0x2019),
    Dest("rsidtbl"),
    Char("rtlmark", 0x200F),
    Dest("rxe"),
    Entry{"sa", Word::SpaceAfter, 0},
    Entry{"sb", Word::SpaceBefore, 0},
    Entry{"sect", Word::Break, 0},
    Entry{"sl", Word::LineSpacing, 0},
    Entry{"slmult", Word::LineMultiple, 0},
    Dest("stylesheet"),
    Dest("subject"),
    Entry{"tab", Word::Tab, 0},
    Dest("tc"),
    Dest("title"),
    Dest("txe"),
    Entry{"u", Word::Unicode, 0},
    Entry{"uc", Word::UnicodeSkip, 0},
    Entry{"ud", Word::UnicodeText, 0},
    Entry{"ul", Word::Underline, 0},  // (\ulc, the underline colour, stays unknown)
    Entry{"uld", Word::UnderlineStyle, 0},
    Entry{"uldash", Word::UnderlineStyle, 0},
    Entry{"uldashd", Word::UnderlineStyle, 0},
    Entry{"uldashdd", Word::UnderlineStyle, 0},
    Entry{"uldb", Word::UnderlineStyle, 0},
    Entry{"ulhwave", Word::UnderlineStyle, 0},
    Entry{"ulldash", Word::UnderlineStyle, 0},
    Entry{"ulnone", Word::UnderlineNone, 0},
    Entry{"ulth", Word::UnderlineStyle, 0},
    Entry{"ulthd", Word::UnderlineStyle, 0},
    Entry{"ulthdash", Word::UnderlineStyle, 0},
    Entry{"ulthdashd", Word::UnderlineStyle, 0},
    Entry{"ulthdashdd", Word::UnderlineStyle, 0},
    Entry{"ulthldash", Word::UnderlineStyle, 0},
    Entry{"ululdbwave", Word::UnderlineStyle, 0},
    Entry{"ulw", Word::UnderlineStyle, 0},
    Entry{"ulwave", Word::UnderlineStyle, 0},
    Entry{"upr", Word::UnicodeAlternative, 0},
    Dest("xe"),
    Char("zwj", 0x200D),
    Char("zwnj", 0x200C),
};

// Compares string_view contents byte by byte, so upper-case letters sort before lower-case ones:
// this is why "NeXTGraphic" comes first in the table.
constexpr bool ByName(const Entry& a, const Entry& b) {
    return a.name < b.name;
}
// Checked at compile time because std::lower_bound in Lookup silently misses entries when the
// order is broken; a new word must be inserted at its byte-order place.
static_assert(std::is_sorted(kWords.begin(), kWords.end(), ByName));

}  // namespace

// An exact match is needed: a name that only shares a prefix with an entry, such as "fsx" after
// "fs", is unknown.
RtfControlWords::Entry RtfControlWords::Lookup(std::string_view name) {
    const Entry key{name, Word::Unknown, 0};
    // Only name takes part in the comparison, so the Word::Unknown and 0 in the key do not affect
    // where the search lands.
    const auto it = std::lower_bound(kWords.begin(), kWords.end(), key, ByName);
    // lower_bound yields the first entry not less than name; it is the match only when the names
    // are equal. Otherwise the key itself is returned, so unknown words keep their spelling.
    if (it == kWords.end() || it->name != name) {
        return key;
    }
    return *it;
}
