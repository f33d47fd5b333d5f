// Test helpers for RtfDocument: a checker of the model's promises and a short
// textual rendering used to compare documents in tables.
#pragma once

#include <cstdio>
#include <string>

#include "rtf/RtfDocument.h"

namespace rtftest {

// Encodes one code point as one to four UTF-8 bytes, chosen by its size: the lead byte's high bits
// give the byte count and each continuation byte carries six bits. Example: U+65E5 is below
// 0x10000, so three bytes, 0xE0|0x6, 0x80|0x17 and 0x80|0x25, that is E6 97 A5.
inline void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-8 of well-formed UTF-16; a lone surrogate shows as "<?>".
inline std::string ToUtf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate directly followed by a low one joins into one code point. Example: D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            AppendUtf8(
                static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00)),
                out);
            // Skips the low surrogate that was just consumed.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Reached by a low surrogate, or by a high one with no low one after it.
            out += "<?>";
        } else {
            AppendUtf8(unit, out);
        }
    }
    return out;
}

inline std::string Describe(const RtfCharFormat& format) {
    std::string out;
    // Joins words with single spaces, with none before the first, so a plain format describes as
    // "{}".
    auto add = [&out](const std::string& word) {
        out += out.empty() ? "" : " ";
        out += word;
    };
    if (format.bold) {
        add("b");
    }
    if (format.italic) {
        add("i");
    }
    if (format.underline) {
        add("u");
    }
    // The size shows only when it differs from the default, so runs of default size stay "{}" in
    // the expected strings.
    if (format.halfPoints != RtfCharFormat::kDefaultHalfPoints) {
        add("fs" + std::to_string(format.halfPoints));
    }
    if (format.color) {
        // "#rrggbb" is seven characters plus the terminator, which fills the eight bytes.
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02x%02x%02x", format.color->red, format.color->green,
                      format.color->blue);
        add(hex);
    }
    return "{" + out + "}";
}

// A paragraph format as RTF words ("qc sa120 li720 fi-360"); empty for the
// default format.
inline std::string Describe(const RtfParagraphFormat& format) {
    std::string out;
    auto add = [&out](const std::string& word) {
        out += out.empty() ? "" : " ";
        out += word;
    };
    using Alignment = RtfParagraphFormat::Alignment;
    // Left writes no word; any alignment other than Centre and Right falls through to "qj".
    if (format.alignment != Alignment::Left) {
        add(format.alignment == Alignment::Centre  ? "qc"
            : format.alignment == Alignment::Right ? "qr"
                                                   : "qj");
    }
    // The table fixes the order of the words, so equal formats always describe alike; zero lengths
    // are left out.
    const struct {
        const char* word;
        int value;
    } lengths[] = {{"sb", format.spaceBefore}, {"sa", format.spaceAfter},
                   {"sl", format.lineSpacing}, {"li", format.leftIndent},
                   {"ri", format.rightIndent}, {"fi", format.firstLineIndent}};
    for (const auto& length : lengths) {
        if (length.value != 0) {
            add(length.word + std::to_string(length.value));
        }
    }
    // Written after the lengths and whether or not sl is zero, so "sl0 slmult1" shows as just
    // "slmult1".
    if (format.lineMultiple) {
        add("slmult1");
    }
    return out;
}

// Paragraphs joined by "¶", each as "<paragraph format>" when it is not the
// default, then "[marker]" for a list item, then each run as "{format}text";
// a tab shows as "<tab>", a line break as "<br>".
inline std::string Describe(const RtfDocument& document) {
    std::string out;
    for (std::size_t p = 0; p < document.paragraphs.size(); ++p) {
        // The separator goes only between paragraphs, so one paragraph has no "¶" and a document
        // without paragraphs describes as "".
        if (p > 0) {
            out += "¶";
        }
        const RtfParagraph& paragraph = document.paragraphs[p];
        const std::string format = Describe(paragraph.format);
        if (!format.empty()) {
            out += "<" + format + ">";
        }
        if (!paragraph.marker.empty()) {
            out += "[" + ToUtf8(paragraph.marker) + "]";
        }
        for (const RtfRun& run : paragraph.runs) {
            out += Describe(run.format);
            const std::string text = ToUtf8(run.text);
            std::string shown;
            // Scans UTF-8 bytes: a tab is one byte, the line break U+2028 is three, hence the i +=
            // 2 after matching it. compare clamps its count at the end, so a shorter tail simply
            // fails to match.
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '\t') {
                    shown += "<tab>";
                } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0) {
                    shown += "<br>";
                    i += 2;
                } else {
                    shown += text[i];
                }
            }
            out += shown;
        }
    }
    return out;
}

// Empty when a list marker keeps the model's promises, else what is wrong.
inline std::string MarkerProblem(const RtfParagraph& paragraph) {
    const std::u16string& marker = paragraph.marker;
    // The limit counts UTF-16 units, not characters. An empty marker passes all three checks.
    if (marker.size() > 32) {
        return "marker too long";
    }
    if (!marker.empty() && (marker.front() == u' ' || marker.back() == u' ')) {
        return "marker not trimmed";
    }
    if (marker.find_first_of(u"\t\u2028") != std::u16string::npos) {
        return "tab or line break in a marker";
    }
    return {};
}

// Empty when a paragraph format is within the model's ranges.
inline std::string FormatProblem(const RtfParagraphFormat& format) {
    // Every length is bounded by kMaxTwips on both sides; only the two spacings must also be
    // non-negative, while line spacing and indents may be negative.
    constexpr int kMax = RtfParagraphFormat::kMaxTwips;
    if (format.spaceBefore < 0 || format.spaceAfter < 0) {
        return "negative paragraph spacing";
    }
    for (const int length : {format.spaceBefore, format.spaceAfter, format.lineSpacing,
                             format.leftIndent, format.rightIndent, format.firstLineIndent}) {
        if (length < -kMax || length > kMax) {
            return "paragraph length out of range";
        }
    }
    return {};
}

// Empty when the document keeps the model's promises, else what is wrong.
inline std::string Problem(const RtfDocument& document) {
    for (const RtfParagraph& paragraph : document.paragraphs) {
        // Both checks always run and their messages are joined, so a failure in either makes
        // problem non-empty.
        if (std::string problem = MarkerProblem(paragraph) + FormatProblem(paragraph.format);
            !problem.empty()) {
            return problem;
        }
        // The paragraph mark's size is held to the same 1 to 3276 half-point range as the runs.
        if (paragraph.markFormat.halfPoints < 1 || paragraph.markFormat.halfPoints > 3276) {
            return "mark size out of range";
        }
        for (std::size_t r = 0; r < paragraph.runs.size(); ++r) {
            const RtfRun& run = paragraph.runs[r];
            // Runs must be non-empty and no two neighbours may share a format, so equal formats
            // are always merged into one run.
            if (run.text.empty()) {
                return "empty run";
            }
            if (r > 0 && paragraph.runs[r - 1].format == run.format) {
                return "neighbouring runs with the same format";
            }
            if (run.format.halfPoints < 1 || run.format.halfPoints > 3276) {
                return "size out of range";
            }
            const std::u16string& text = run.text;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char16_t unit = text[i];
                // Same pairing rule as ToUtf8, but here an unpaired surrogate is a problem instead
                // of shown as "<?>".
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                        return "lone high surrogate";
                    }
                    ++i;
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    return "lone low surrogate";
                } else if ((unit < 0x20 && unit != u'\t') || (unit >= 0x7F && unit <= 0x9F) ||
                           unit == 0x2029 || (unit >= 0xFDD0 && unit <= 0xFDEF) || unit >= 0xFFFE) {
                    return "control character or non-character in a run";
                }
            }
        }
    }
    return {};
}

}  // namespace rtftest
