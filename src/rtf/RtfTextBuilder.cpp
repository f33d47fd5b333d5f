/*
 * Turns the reader's text into paragraphs of runs. Bytes gather in m_bytes under one code page and
 * format, and FlushBytes decodes them through m_decoder. Every decoded or directly added UTF-16
 * unit passes PutUnit, which pairs surrogates and cleans control characters; Append then merges it
 * into the last run or, while m_inMarker is set, into the marker. AddUnit, BeginMarker, EndMarker
 * and Finish put held bytes out first, so text keeps its arrival order. Each new run, each stored
 * paragraph and each outside Spend call uses one unit of m_budget, and once it is zero the call
 * that needed it returns false.
 */
#include "rtf/RtfTextBuilder.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kLineSeparator = 0x2028;

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

enum class UnitKind { Keep, LineBreak, Drop };

// What a code unit becomes in a run: breaks that would end a paragraph in a
// viewer become line breaks, other control characters and the code points
// that are no characters are dropped.
UnitKind Classify(char16_t unit) {
    // Tab is below 0x20, so it and U+2028 must be let through before the control-range test below
    // would drop them.
    if (unit == u'\t' || unit == kLineSeparator) {
        return UnitKind::Keep;
    }
    // Tested before the drop ranges, which also contain \n, \r, 0x0B, 0x0C and 0x85, so these
    // become line breaks instead of vanishing.
    if (unit == u'\n' || unit == u'\r' || unit == 0x0B || unit == 0x0C || unit == 0x85 ||
        unit == 0x2029) {
        return UnitKind::LineBreak;
    }
    if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) {
        return UnitKind::Drop;
    }
    // The noncharacters U+FDD0 to U+FDEF, U+FFFE and U+FFFF.
    if ((unit >= 0xFDD0 && unit <= 0xFDEF) || unit == 0xFFFE || unit == 0xFFFF) {
        return UnitKind::Drop;
    }
    return UnitKind::Keep;
}

}  // namespace

RtfTextBuilder::RtfTextBuilder(RtfCodePageDecoder& decoder, std::size_t maxElements)
    : m_decoder(decoder), m_budget(maxElements) {}

bool RtfTextBuilder::Spend() {
    // The budget only counts down, so after the first failure every later Spend fails too.
    if (m_budget == 0) {
        return false;
    }
    --m_budget;
    return true;
}

bool RtfTextBuilder::AddByte(unsigned char byte, int codePage, const RtfCharFormat& format) {
    // Bytes with the same code page and format stay together, so the two bytes of a double-byte
    // character from two \'hh escapes reach Decode in one call. A change decodes what is held
    // under the old values first.
    if (!m_bytes.empty() && (codePage != m_bytesCodePage || !(format == m_bytesFormat))) {
        if (!FlushBytes()) {
            return false;
        }
    }
    // The first byte of a batch fixes the code page and format the whole batch is decoded with.
    if (m_bytes.empty()) {
        m_bytesCodePage = codePage;
        m_bytesFormat = format;
    }
    m_bytes += static_cast<char>(byte);
    return true;
}

bool RtfTextBuilder::AddUnit(char16_t unit, const RtfCharFormat& format) {
    // Flushing first puts bytes added before this unit ahead of it.
    return FlushBytes() && PutUnit(unit, format);
}

bool RtfTextBuilder::EndParagraph(const RtfCharFormat& markFormat,
                                  const RtfParagraphFormat& format) {
    // EndMarker closes an open marker and puts held bytes and a pending high surrogate into the
    // paragraph before it is stored. If Spend fails, the paragraph stays current.
    if (!EndMarker() || !Spend()) {
        return false;
    }
    m_paragraph.markFormat = markFormat;
    m_paragraph.format = format;
    m_document.paragraphs.push_back(std::move(m_paragraph));
    m_paragraph = RtfParagraph{};
    return true;
}

bool RtfTextBuilder::BeginMarker() {
    if (!FlushBytes() || !PutPendingHighAsReplacement()) {
        return false;
    }
    m_inMarker = true;
    // A second marker replaces the first rather than adding to it.
    m_paragraph.marker.clear();
    return true;
}

bool RtfTextBuilder::EndMarker() {
    if (!FlushBytes() || !PutPendingHighAsReplacement()) {
        return false;
    }
    if (m_inMarker) {
        m_inMarker = false;
        std::u16string& marker = m_paragraph.marker;
        // Trims spaces from both ends, for example u"  1. " becomes u"1.". An all-space or empty
        // marker gives npos for first and ends up empty.
        const std::size_t first = marker.find_first_not_of(u' ');
        const std::size_t last = marker.find_last_not_of(u' ');
        marker = first == std::u16string::npos ? std::u16string()
                                               : marker.substr(first, last - first + 1);
    }
    return true;
}

// Neither flushes nor touches m_inMarker, so text added afterwards still goes to the runs.
void RtfTextBuilder::SetMarker(std::u16string marker, const RtfCharFormat& format) {
    m_paragraph.marker = std::move(marker);
    m_paragraph.markerFormat = format;
}

bool RtfTextBuilder::HasContent() const {
    return !m_paragraph.runs.empty() || !m_paragraph.marker.empty() || !m_bytes.empty() ||
           m_highSurrogate != 0;
}

bool RtfTextBuilder::Finish(RtfDocument& document, const RtfParagraphFormat& lastFormat) {
    if (!EndMarker()) {
        return false;
    }
    // A paragraph holding only a marker and no runs is not stored.
    if (!m_paragraph.runs.empty()) {
        if (!Spend()) {
            return false;
        }
        m_paragraph.markFormat = m_paragraph.runs.back().format;
        m_paragraph.format = lastFormat;
        m_document.paragraphs.push_back(std::move(m_paragraph));
        m_paragraph = RtfParagraph{};
    }
    document = std::move(m_document);
    m_document = RtfDocument{};
    return true;
}

bool RtfTextBuilder::FlushBytes() {
    if (m_bytes.empty()) {
        return true;
    }
    std::u16string units;
    // The batch is cleared before its units are put, so a PutUnit failure part-way leaves the rest
    // of the batch unstored.
    m_decoder.Decode(m_bytesCodePage, m_bytes, units);
    m_bytes.clear();
    for (char16_t unit : units) {
        if (!PutUnit(unit, m_bytesFormat)) {
            return false;
        }
    }
    return true;
}

bool RtfTextBuilder::PutPendingHighAsReplacement() {
    if (m_highSurrogate == 0) {
        return true;
    }
    // Cleared before Append, so the lone high half becomes one U+FFFD in the format it arrived
    // with.
    m_highSurrogate = 0;
    return Append(std::u16string_view(&kReplacement, 1), m_highFormat);
}

// A high surrogate waits for its low half; the pair goes into the run of the
// high half. A half without its partner becomes U+FFFD.
bool RtfTextBuilder::PutUnit(char16_t unit, const RtfCharFormat& format) {
    // For example, 0xD83D then 0xDE00 appends the pair in m_highFormat, while 0xD83D then u'A'
    // appends U+FFFD and then 'A'.
    if (m_highSurrogate != 0) {
        if (IsLowSurrogate(unit)) {
            const char16_t pair[2] = {m_highSurrogate, unit};
            m_highSurrogate = 0;
            return Append(std::u16string_view(pair, 2), m_highFormat);
        }
        // Falls through, so the current unit is handled normally and may itself start a new pair.
        if (!PutPendingHighAsReplacement()) {
            return false;
        }
    }
    if (IsHighSurrogate(unit)) {
        m_highSurrogate = unit;
        m_highFormat = format;
        return true;
    }
    // A low half with no high half before it.
    if (IsLowSurrogate(unit)) {
        unit = kReplacement;
    }
    switch (Classify(unit)) {
        case UnitKind::Drop:
            return true;
        case UnitKind::LineBreak:
            // Every kind of break becomes U+2028, so a run never holds a paragraph break.
            unit = kLineSeparator;
            break;
        case UnitKind::Keep:
            break;
    }
    return Append(std::u16string_view(&unit, 1), format);
}

bool RtfTextBuilder::Append(std::u16string_view units, const RtfCharFormat& format) {
    // Marker text spends no budget.
    if (m_inMarker) {
        AppendMarker(units, format);
        return true;
    }
    std::vector<RtfRun>& runs = m_paragraph.runs;
    // A run costs one element only when the format changes. For example, "ab" bold then "c" bold
    // make one run "abc", and a plain "d" after them starts a second run.
    if (runs.empty() || !(runs.back().format == format)) {
        if (!Spend()) {
            return false;
        }
        runs.push_back(RtfRun{std::u16string(), format});
    }
    runs.back().text += units;
    return true;
}

// A marker is a short label: the tab that separates it from the text, and
// anything past kMaxMarker units, are dropped. A surrogate pair is kept whole
// or not at all.
void RtfTextBuilder::AppendMarker(std::u16string_view units, const RtfCharFormat& format) {
    std::u16string& marker = m_paragraph.marker;
    // Only a single unit can match; a surrogate pair has size 2.
    if (units.size() == 1 && (units[0] == u'\t' || units[0] == kLineSeparator)) {
        return;
    }
    // An append that would pass the limit is skipped whole, so a pair is never split. With 31
    // units held, a pair is dropped but a later single unit still fits.
    if (marker.size() + units.size() > kMaxMarker) {
        return;
    }
    if (marker.empty()) {
        m_paragraph.markerFormat = format;
    }
    marker += units;
}
