// The RTF control words the reader acts on, looked up by name.
#pragma once

#include <string_view>

class RtfControlWords {
  public:
    enum class Word {
        Unknown,
        // Destinations.
        SkipDestination,  // a group whose content is not text (pictures, info, ...)
        FontTable,
        ColorTable,
        UnicodeAlternative,  // \upr: its ANSI part is dropped
        UnicodeText,         // \ud: the Unicode part of \upr
        Attachment,          // \NeXTGraphic: an attachment of an RTFD folder
        ListText,            // \listtext, \pntext: a list item's rendered bullet or number
        Numbering,           // \pn: an old-style bullet or numbering definition
        // Document settings.
        Ansi,
        Mac,
        Pc,
        Pca,
        AnsiCodePage,
        DefaultFont,
        // Font and colour table entries.
        Font,
        FontCharset,
        FontCodePage,
        Red,
        Green,
        Blue,
        // Character formatting.
        Bold,
        Italic,
        Underline,
        UnderlineStyle,  // dotted, double, wave, ... all shown as plain underline
        UnderlineNone,
        FontSize,
        ColorForeground,
        Plain,
        ParagraphDefaults,
        UnicodeSkip,
        // Paragraph formatting.
        AlignLeft,
        AlignCentre,
        AlignRight,
        AlignJustify,  // \qj, and \qd (distributed)
        SpaceBefore,
        SpaceAfter,
        LineSpacing,
        LineMultiple,
        LeftIndent,   // \li, and \lin (the same for left-to-right text)
        RightIndent,  // \ri, and \rin
        FirstIndent,
        ListOverride,  // \ls: the paragraph is an item of a list-table list
        // Inside \pn.
        NumberingBullet,    // \pnlvlblt
        NumberingBody,      // \pnlvlbody: numbered
        NumberingContinue,  // \pnlvlcont: part of an item, no label
        NumberingStart,     // \pnstart
        NumberingStyle,     // \pndec, \pnlcltr, ...; the character names the style
        // Text.
        Unicode,
        Binary,
        Paragraph,  // \par, and \row
        Break,      // \page, \sect, \column: ends a paragraph that has text, else nothing
        Line,
        Tab,        // \tab, and \cell
        Character,  // a word that stands for one fixed character
    };

    struct Entry {
        std::string_view name;
        Word word;
        char16_t character;  // for Word::Character; the style letter for Word::NumberingStyle
    };

    // The entry for name; Word::Unknown when the reader does not know it.
    static Entry Lookup(std::string_view name);
};
