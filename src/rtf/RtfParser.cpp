/*
 * Parses RTF text in one forward pass over its bytes into an RtfDocument. Run checks for the
 * "{\rtf" start, then Step takes one byte at a time: braces open and close groups, a backslash
 * starts a control word or symbol, and other bytes are text. Each open group has a copy of its
 * parent's GroupState on m_stack, so formatting ends with its group. Groups inside a skipped
 * destination are only counted in m_skipNesting. Control words are looked up in RtfControlWords
 * and acted on according to the current destination: the font table, the colour table, body text,
 * list marker text or a \pn definition. Text goes to m_builder, which decodes bytes with the
 * current code page and charges a shared element budget. Every failure goes through Fail, which
 * keeps the first status and stops the loop in Run.
 */
#include "rtf/RtfParser.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>

using Status = RtfReader::Status;
using Word = RtfControlWords::Word;

namespace {

// Font sizes above this (in half points, 1638 pt) are shown at this size.
constexpr int kMaxHalfPoints = 3276;
// The longest control word RTF allows; longer ones are unknown words.
constexpr std::size_t kMaxWordLength = 32;
constexpr char16_t kReplacement = 0xFFFD;
// Label given to a bullet-list paragraph that carries no \listtext or \pntext of its own.
constexpr char16_t kBullet = 0x2022;
// List numbers beyond this are shown as this.
constexpr int kMaxListNumber = 99999;

// ASCII letters only, so a control word's name ends at the first byte that is not an ASCII letter.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for a byte that is not a hex digit, which stops HexByte.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Advances pos past leading whitespace even when the check fails, so on success Run starts
// stepping at the opening brace. Any text after "{\rtf" passes, with or without a version number.
bool StartsAsRtf(std::string_view input, std::size_t& pos) {
    while (pos < input.size() &&
           (input[pos] == ' ' || input[pos] == '\t' || input[pos] == '\r' || input[pos] == '\n')) {
        ++pos;
    }
    return input.substr(pos).starts_with("{\\rtf");
}

// Greedy subtraction from the largest value: for example, 1994 takes m, cm, xc and iv and gives
// "mcmxciv". Upper case is made by shifting each letter.
std::u16string Roman(int number, bool upper) {
    static constexpr struct {
        int value;
        const char* digits;
    } kRoman[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                  {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                  {5, "v"},    {4, "iv"},   {1, "i"}};
    std::u16string out;
    for (const auto& step : kRoman) {
        for (; number >= step.value; number -= step.value) {
            for (const char* c = step.digits; *c != '\0'; ++c) {
                out += static_cast<char16_t>(upper ? *c - 'a' + 'A' : *c);
            }
        }
    }
    return out;
}

// a, b, ..., z, aa, ab, ...
std::u16string Letters(int number, bool upper) {
    std::u16string out;
    // Bijective base 26 built from the last letter backwards: 28 gives (27 % 26) → 'b', then
    // number 1 gives 'a', so "ab"; 27 gives "aa".
    for (; number > 0; number = (number - 1) / 26) {
        out.insert(out.begin(), static_cast<char16_t>((upper ? u'A' : u'a') + (number - 1) % 26));
    }
    return out;
}

// The label of item number in a \pn list of the given style, with the full
// stop writers put after it by default.
std::u16string NumberLabel(int number, char16_t style) {
    std::u16string label;
    // Roman numerals only for 1 to 3999, the range this digit table can write. Numbers outside
    // that range, 0 or below with a letter style, and any other style all fall back to decimal.
    // For example, 3 with style 'a' gives "c.".
    if (number > 0 && number < 4000 && (style == u'i' || style == u'I')) {
        label = Roman(number, style == u'I');
    } else if (number > 0 && (style == u'a' || style == u'A')) {
        label = Letters(number, style == u'A');
    } else {
        for (const char c : std::to_string(number)) {
            label += static_cast<char16_t>(c);
        }
    }
    return label + u'.';
}

}  // namespace

// m_input is a view, so the caller's input must outlive the parser. The builder gets the decoder
// and the element limit that every addition is charged against.
RtfParser::RtfParser(std::string_view input, const RtfReader::Limits& limits)
    : m_input(input), m_limits(limits), m_builder(m_decoder, limits.maxElements) {}

Status RtfParser::Run(RtfDocument& document) {
    if (!StartsAsRtf(m_input, m_pos)) {
        return Status::NotRtf;
    }
    // Stops at the end of input, at the close of the outermost group (m_done), or at the first
    // failure.
    while (m_pos < m_input.size() && !m_done && m_status == Status::Ok) {
        Step();
    }
    if (m_status != Status::Ok) {
        return m_status;
    }
    // Groups still open at the end are closed silently, as if the closing
    // braces were there.
    const GroupState& last = m_stack.empty() ? m_endState : m_stack.back();
    // The last paragraph is still open in the builder, so its list marker must be completed before
    // Finish adds it with the final paragraph properties.
    CompleteMarker(last);
    // Finish returning false means the element budget ran out.
    return m_builder.Finish(document, last.paragraph) ? Status::Ok : Status::TooLarge;
}

// Only the first failure is kept; later ones, often caused by it, do not replace it.
void RtfParser::Fail(Status status) {
    if (m_status == Status::Ok) {
        m_status = status;
    }
}

void RtfParser::Step() {
    const char c = m_input[m_pos++];
    // With no group open only '{' may start one; any other byte ends reading.
    if (m_stack.empty() && c != '{') {
        m_done = true;
        return;
    }
    switch (c) {
        case '{':
            OpenGroup();
            break;
        case '}':
            CloseGroup();
            break;
        case '\\':
            ControlSequence();
            break;
        case '\r':
        case '\n':
            break;  // line ends in the file carry no meaning
        default:
            // A "\*" marks only the control word right after it; any text byte in between cancels
            // the mark.
            m_ignorable = false;
            TextByte(static_cast<unsigned char>(c));
            break;
    }
}

// An attachment's content is skipped like any other skipped destination; it differs only in what
// happens when it closes.
bool RtfParser::IsSkipping() const {
    const Destination destination = m_stack.back().destination;
    return destination == Destination::Skip || destination == Destination::Attachment;
}

// Whether text read now is shown: the body or a list marker.
bool RtfParser::InText() const {
    const Destination destination = m_stack.back().destination;
    return destination == Destination::Text || destination == Destination::ListText;
}

void RtfParser::OpenGroup() {
    m_fallback = 0;
    m_ignorable = false;
    // Skipped nesting counts toward the depth limit too, so a deeply nested skipped destination
    // still fails with TooDeep.
    if (m_stack.size() + m_skipNesting >= m_limits.maxGroupDepth) {
        Fail(Status::TooDeep);
        return;
    }
    if (m_stack.empty()) {
        m_stack.emplace_back();
        return;
    }
    // Inside a skipped destination a group is only counted, not copied, so skipped content costs
    // no state.
    if (IsSkipping()) {
        ++m_skipNesting;
        return;
    }
    // The child starts as a copy of its parent; closing it drops the copy and restores the
    // parent's formatting.
    m_stack.push_back(m_stack.back());
}

void RtfParser::CloseGroup() {
    m_fallback = 0;
    m_ignorable = false;
    // A counted group inside a skipped destination closes first, leaving m_stack untouched.
    if (m_skipNesting > 0) {
        --m_skipNesting;
        return;
    }
    GroupState closed = std::move(m_stack.back());
    m_stack.pop_back();
    // The outermost group's state is saved because Run needs its formatting for the final
    // paragraph.
    if (m_stack.empty()) {
        m_endState = std::move(closed);
        m_done = true;  // the document ends with its outermost group
        return;
    }
    switch (closed.destination) {
        case Destination::Attachment:
            m_fallback = 1;  // the character that stands for the attachment
            break;
        case Destination::ListText:
            // A group nested inside \listtext closes into another ListText state, so only the
            // outermost marker group ends the marker.
            if (Current().destination != Destination::ListText && !m_builder.EndMarker()) {
                Fail(Status::TooLarge);
            }
            break;
        case Destination::Numbering:
            // The definition belongs to the paragraph around the group.
            if (InText()) {
                // Copied into the enclosing state because the definition would otherwise be
                // dropped together with the closed group.
                Current().list = closed.list;
            }
            break;
        default:
            break;
    }
}

bool RtfParser::ConsumeFallback() {
    if (m_fallback == 0) {
        return false;
    }
    --m_fallback;
    return true;
}

void RtfParser::ControlSequence() {
    if (m_pos >= m_input.size()) {
        return;  // a backslash as the last byte means nothing
    }
    // Letters start a control word; any other byte, digits and line ends included, is a one-byte
    // control symbol.
    if (IsLetter(m_input[m_pos])) {
        ControlWord();
        return;
    }
    ControlSymbol(static_cast<unsigned char>(m_input[m_pos++]));
}

void RtfParser::ControlSymbol(unsigned char symbol) {
    m_ignorable = false;
    // Handled before the text checks because the hex digits must be consumed even where the
    // character is dropped.
    if (symbol == '\'') {
        HexByte();
        return;
    }
    if (symbol == '*') {
        m_ignorable = true;
        return;
    }
    // Other symbols are only shown in text, and a pending fallback count drops them.
    if (!InText() || ConsumeFallback()) {
        return;
    }
    switch (symbol) {
        case '{':
        case '}':
        case '\\':
            // An escaped brace or backslash is decoded through the code page like an ordinary text
            // byte.
            AddByte(symbol);
            break;
        case '~':
            AddUnit(0x00A0);
            break;  // no-break space
        case '-':
            AddUnit(0x00AD);
            break;  // optional hyphen
        case '_':
            AddUnit(0x2011);
            break;  // no-break hyphen
        case '\r':
        case '\n':
            EndParagraph();
            break;  // a backslash before a line end is \par
        default:
            break;
    }
}

void RtfParser::HexByte() {
    int value = 0;
    int digits = 0;
    // At most two digits are taken: "\'e9" gives 14*16+9 = 233, and any digit after those is
    // ordinary text.
    while (digits < 2 && m_pos < m_input.size() && HexValue(m_input[m_pos]) >= 0) {
        value = value * 16 + HexValue(m_input[m_pos]);
        ++m_pos;
        ++digits;
    }
    // With fewer than two digits, the digits read stay consumed but no byte is added.
    if (digits < 2 || !InText() || ConsumeFallback()) {
        return;  // a cut-off escape stands for nothing
    }
    AddByte(static_cast<unsigned char>(value));
}

// Reads an optional signed decimal parameter. Values beyond the int range are
// held at its ends; all digits are consumed either way.
bool RtfParser::ParseParameter(int& value) {
    bool negative = false;
    // A '-' counts only when a digit follows it, so in "\b-x" the '-' stays text.
    if (m_pos + 1 < m_input.size() && m_input[m_pos] == '-' && IsDigit(m_input[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    if (m_pos >= m_input.size() || !IsDigit(m_input[m_pos])) {
        return false;
    }
    long long magnitude = 0;
    while (m_pos < m_input.size() && IsDigit(m_input[m_pos])) {
        // Clamped at INT_MAX while reading, so "\fs99999999999" gives INT_MAX and its negative
        // gives -INT_MAX, never an overflow.
        magnitude = std::min<long long>(magnitude * 10 + (m_input[m_pos] - '0'), INT_MAX);
        ++m_pos;
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

void RtfParser::ControlWord() {
    const std::size_t start = m_pos;
    while (m_pos < m_input.size() && IsLetter(m_input[m_pos])) {
        ++m_pos;
    }
    const std::string_view name = m_input.substr(start, m_pos - start);
    int param = 0;
    const bool hasParam = ParseParameter(param);
    // A single space ends the word and is dropped; a second space is text.
    if (m_pos < m_input.size() && m_input[m_pos] == ' ') {
        ++m_pos;  // the delimiting space belongs to the word
    }
    // The "\*" mark is read and cleared here, so it applies to this word alone.
    const bool ignorable = std::exchange(m_ignorable, false);
    // A name longer than RTF allows is treated as unknown without a lookup.
    const RtfControlWords::Entry entry = name.size() <= kMaxWordLength
                                             ? RtfControlWords::Lookup(name)
                                             : RtfControlWords::Entry{name, Word::Unknown, 0};
    // \bin is acted on even inside skipped destinations because its raw bytes may hold braces or
    // backslashes that must not be parsed. In text, the skipped data counts as one fallback
    // character.
    if (entry.word == Word::Binary) {
        SkipBinary(hasParam, param);
        if (!IsSkipping() && InText()) {
            ConsumeFallback();
        }
        return;
    }
    // Inside a skipped destination words are read only to find where they end; they change
    // nothing.
    if (!IsSkipping()) {
        Dispatch(entry, hasParam, param, ignorable);
    }
}

// \binN: N raw bytes follow that are data, not RTF.
void RtfParser::SkipBinary(bool hasParam, int count) {
    // No count or a count of 0 or below skips nothing. A count past the end of input stops at the
    // end.
    if (!hasParam || count <= 0) {
        return;
    }
    const std::size_t left = m_input.size() - m_pos;
    m_pos += std::min(left, static_cast<std::size_t>(count));
}

// Words that change the destination are handled first and work anywhere. Document words come next.
// The remaining words go to the handler for the current destination.
void RtfParser::Dispatch(const RtfControlWords::Entry& entry, bool hasParam, int param,
                         bool ignorable) {
    GroupState& state = Current();
    switch (entry.word) {
        case Word::Unknown:
            // An unknown word marked with "\*" makes its group a skipped destination; without the
            // mark an unknown word is ignored.
            if (ignorable) {
                state.destination = Destination::Skip;
            }
            return;
        case Word::SkipDestination:
            state.destination = Destination::Skip;
            return;
        case Word::Attachment:
            state.destination = Destination::Attachment;
            return;
        case Word::FontTable:
            state.destination = Destination::FontTable;
            // Cleared so that \fcharset or \cpg before the table's first \f applies to no font.
            m_tableFont.reset();
            return;
        case Word::ColorTable:
            state.destination = Destination::ColorTable;
            m_colorEntry = RtfColor{};
            m_colorEntryHasValue = false;
            return;
        case Word::UnicodeAlternative:
            state.destination = Destination::UnicodeAlternative;
            return;
        case Word::UnicodeText:
            if (state.destination == Destination::UnicodeAlternative) {
                state.destination = Destination::Text;
            }
            return;
        case Word::ListText:
            // A marker is read only where text is read; elsewhere its content is skipped.
            if (state.destination != Destination::Text &&
                state.destination != Destination::ListText) {
                state.destination = Destination::Skip;
            } else {
                state.destination = Destination::ListText;
                if (!m_builder.BeginMarker()) {
                    Fail(Status::TooLarge);
                }
            }
            return;
        case Word::Numbering:
            if (state.destination != Destination::Text) {
                state.destination = Destination::Skip;
            } else {
                state.destination = Destination::Numbering;
                // A \pn definition starts as a numbered list with default start and style; the
                // words inside it refine that.
                state.list = ListState{ListState::Kind::Number};
            }
            return;
        default:
            break;
    }
    if (SetDocumentWord(entry.word, hasParam, param)) {
        return;
    }
    switch (state.destination) {
        case Destination::FontTable:
            FontTableWord(entry.word, param);
            return;
        case Destination::ColorTable:
            ColorTableWord(entry.word, param);
            return;
        case Destination::Text:
        case Destination::ListText:
            // A control word in text uses up a pending fallback count and is then dropped
            // entirely, formatting words included.
            if (ConsumeFallback() || FormatWord(entry.word, hasParam, param)) {
                return;
            }
            TextWord(entry, hasParam, param);
            return;
        case Destination::Numbering:
            NumberingWord(entry, hasParam, param);
            return;
        default:
            FormatWord(entry.word, hasParam, param);
            return;
    }
}

bool RtfParser::SetDocumentWord(Word word, bool hasParam, int param) {
    switch (word) {
        case Word::Ansi:
            m_documentCodePage = RtfCodePageDecoder::kWestern;
            return true;
        case Word::Mac:
            m_documentCodePage = 10000;
            return true;
        case Word::Pc:
            m_documentCodePage = 437;
            return true;
        case Word::Pca:
            m_documentCodePage = 850;
            return true;
        case Word::AnsiCodePage:
            // \ansicpg without a positive parameter leaves the document's code page unchanged.
            if (hasParam && param > 0) {
                m_documentCodePage = param;
            }
            return true;
        case Word::DefaultFont:
            // \deff without a parameter selects font 0.
            m_defaultFont = param;
            return true;
        default:
            return false;
    }
}

void RtfParser::FontTableWord(Word word, int param) {
    if (word == Word::Font) {
        // A font number's first appearance is charged against the element budget; a repeated
        // number reuses its entry.
        if (m_fonts.find(param) == m_fonts.end()) {
            Spend();
            m_fonts[param] = FontInfo{};
        }
        m_tableFont = param;
        return;
    }
    if (!m_tableFont) {
        return;
    }
    if (word == Word::FontCharset) {
        m_fonts[*m_tableFont].charset = param;
    } else if (word == Word::FontCodePage) {
        m_fonts[*m_tableFont].codePage = param;
    }
}

void RtfParser::ColorTableWord(Word word, int param) {
    // Components are clamped to one byte: "\red300" stores 255 and "\red-5" stores 0.
    const auto component = static_cast<std::uint8_t>(std::clamp(param, 0, 255));
    switch (word) {
        case Word::Red:
            m_colorEntry.red = component;
            break;
        case Word::Green:
            m_colorEntry.green = component;
            break;
        case Word::Blue:
            m_colorEntry.blue = component;
            break;
        default:
            return;
    }
    // Any component marks the entry as an explicit colour; components not given keep their value
    // from RtfColor{}.
    m_colorEntryHasValue = true;
}

// An entry with no colour words ("\;" alone) is the automatic colour.
void RtfParser::EndColorEntry() {
    // Each entry is charged against the budget. Entries are appended in order, so the position in
    // m_colors is the \cf index.
    Spend();
    if (m_colorEntryHasValue) {
        m_colors.emplace_back(m_colorEntry);
    } else {
        m_colors.emplace_back(std::nullopt);
    }
    m_colorEntry = RtfColor{};
    m_colorEntryHasValue = false;
}

bool RtfParser::FormatWord(Word word, bool hasParam, int param) {
    GroupState& state = Current();
    // "\b" and "\b1" turn a property on; only an explicit 0, as in "\b0", turns it off.
    const bool on = !hasParam || param != 0;
    switch (word) {
        case Word::Bold:
            state.format.bold = on;
            return true;
        case Word::Italic:
            state.format.italic = on;
            return true;
        case Word::Underline:
        case Word::UnderlineStyle:
            state.format.underline = on;
            return true;
        case Word::UnderlineNone:
            state.format.underline = false;
            return true;
        case Word::FontSize:
            // "\fs24" is 24 half points. "\fs", "\fs0" and negative sizes fall back to the
            // default, and "\fs5000" is held at 3276.
            state.format.halfPoints = !hasParam || param <= 0 ? RtfCharFormat::kDefaultHalfPoints
                                                              : std::min(param, kMaxHalfPoints);
            return true;
        case Word::ColorForeground:
            // An index outside the colour table, or an automatic entry, gives no colour.
            state.format.color = ColorAt(hasParam ? param : 0);
            return true;
        case Word::Font:
            state.font = hasParam ? param : 0;
            return true;
        case Word::Plain:
            // \plain also drops the group's font, so CurrentCodePage falls back to the \deff font.
            state.format = RtfCharFormat{};
            state.font.reset();
            return true;
        case Word::UnicodeSkip:
            // The count is bounded only to keep it an int; a group or the
            // end of input stops the skipping anyway.
            state.unicodeSkip = hasParam ? std::clamp(param, 0, 1 << 20) : 1;
            return true;
        case Word::ParagraphDefaults:
            // \pard resets the list as well, so a paragraph after it is not a list item until a
            // list word comes again.
            state.paragraph = RtfParagraphFormat{};
            state.list = ListState{};
            return true;
        default:
            return ParagraphWord(word, hasParam, param);
    }
}

bool RtfParser::ParagraphWord(Word word, bool hasParam, int param) {
    RtfParagraphFormat& paragraph = Current().paragraph;
    constexpr int kMax = RtfParagraphFormat::kMaxTwips;
    // Lengths are clamped to ±kMaxTwips: "\li40000" stores 31680. A missing parameter gives 0.
    const int length = hasParam ? std::clamp(param, -kMax, kMax) : 0;
    switch (word) {
        case Word::AlignLeft:
            paragraph.alignment = RtfParagraphFormat::Alignment::Left;
            return true;
        case Word::AlignCentre:
            paragraph.alignment = RtfParagraphFormat::Alignment::Centre;
            return true;
        case Word::AlignRight:
            paragraph.alignment = RtfParagraphFormat::Alignment::Right;
            return true;
        case Word::AlignJustify:
            paragraph.alignment = RtfParagraphFormat::Alignment::Justify;
            return true;
        case Word::SpaceBefore:
            // Space before and after never go below 0, while indents and line spacing keep their
            // sign.
            paragraph.spaceBefore = std::max(length, 0);
            return true;
        case Word::SpaceAfter:
            paragraph.spaceAfter = std::max(length, 0);
            return true;
        case Word::LineSpacing:
            paragraph.lineSpacing = length;
            return true;
        case Word::LineMultiple:
            // "\slmult" alone or with any non-zero value turns multiple spacing on.
            paragraph.lineMultiple = !hasParam || param != 0;
            return true;
        case Word::LeftIndent:
            paragraph.leftIndent = length;
            return true;
        case Word::RightIndent:
            paragraph.rightIndent = length;
            return true;
        case Word::FirstIndent:
            paragraph.firstLineIndent = length;
            return true;
        case Word::ListOverride:
            // A list-table list: its items' labels come from \listtext; one
            // without gets a bullet. \ls0 ends the list.
            if (!hasParam || param <= 0) {
                // An existing list kind, such as one set by \pn, is kept rather than replaced by a
                // bullet.
                Current().list = ListState{};
            } else if (Current().list.kind == ListState::Kind::None) {
                Current().list = ListState{ListState::Kind::Bullet};
            }
            return true;
        default:
            return false;
    }
}

void RtfParser::NumberingWord(const RtfControlWords::Entry& entry, bool hasParam, int param) {
    ListState& list = Current().list;
    switch (entry.word) {
        case Word::NumberingBullet:
            list.kind = ListState::Kind::Bullet;
            return;
        case Word::NumberingBody:
            list.kind = ListState::Kind::Number;
            return;
        case Word::NumberingContinue:
            list.kind = ListState::Kind::Continue;
            return;
        case Word::NumberingStart:
            // \pnstart without a parameter starts at 1; values are held between 0 and
            // kMaxListNumber.
            list.start = hasParam ? std::clamp(param, 0, kMaxListNumber) : 1;
            return;
        case Word::NumberingStyle:
            list.style = entry.character;
            return;
        default:
            // Formatting words inside \pn change the state of the \pn group, which is dropped when
            // that group closes.
            FormatWord(entry.word, hasParam, param);
            return;
    }
}

void RtfParser::TextWord(const RtfControlWords::Entry& entry, bool hasParam, int param) {
    switch (entry.word) {
        case Word::Unicode:
            if (hasParam) {
                AddCodePoint(param);
                m_fallback = Current().unicodeSkip;
            }
            return;
        case Word::Paragraph:
            EndParagraph();
            return;
        case Word::Break:
            // A page or section break shows nothing; it ends a paragraph that
            // has text but never makes an empty one.
            if (m_builder.HasContent()) {
                EndParagraph();
            }
            return;
        case Word::Line:
            // U+2028 breaks the line inside the same paragraph.
            AddUnit(0x2028);
            return;
        case Word::Tab:
            // \tab and \cell both add a tab to the paragraph.
            AddUnit(u'\t');
            return;
        case Word::Character:
            AddUnit(entry.character);
            return;
        default:
            return;
    }
}

void RtfParser::TextByte(unsigned char byte) {
    const Destination destination = Current().destination;
    // In the colour table only ';' matters, ending the current entry; other text there is ignored.
    if (destination == Destination::ColorTable) {
        if (byte == ';') {
            EndColorEntry();
        }
        return;
    }
    if (!InText() || ConsumeFallback()) {
        return;
    }
    // A tab byte is added as a tab unit directly instead of going through the code page.
    if (byte == '\t') {
        AddUnit(u'\t');
    } else {
        AddByte(byte);
    }
}

// The font's \cpg, else its \fcharset's page, else the document's page.
int RtfParser::CurrentCodePage() const {
    // A group with no \f uses the \deff font.
    const int font = m_stack.back().font.value_or(m_defaultFont);
    const auto it = m_fonts.find(font);
    if (it == m_fonts.end()) {
        return m_documentCodePage;
    }
    if (it->second.codePage > 0) {
        return it->second.codePage;
    }
    // 0 from CodePageForCharset means the charset gives no page, so the document's page applies.
    const int fromCharset = RtfCodePageDecoder::CodePageForCharset(it->second.charset);
    return fromCharset != 0 ? fromCharset : m_documentCodePage;
}

// A negative index or one at or past the table's size gives no colour.
std::optional<RtfColor> RtfParser::ColorAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_colors.size()) {
        return std::nullopt;
    }
    return m_colors[static_cast<std::size_t>(index)];
}

// \uN takes N as a signed 16-bit number (negative for U+8000 and up); larger
// values name the code point directly.
void RtfParser::AddCodePoint(int value) {
    if (value < 0) {
        value += 0x10000;
    }
    if (value < 0 || value > 0x10FFFF) {
        AddUnit(kReplacement);
    } else if (value <= 0xFFFF) {
        AddUnit(static_cast<char16_t>(value));
    } else {
        // Code points above U+FFFF are split into a surrogate pair: U+1F600 gives 0xF600, then
        // 0xD83D from the high 10 bits and 0xDE00 from the low 10 bits.
        value -= 0x10000;
        AddUnit(static_cast<char16_t>(0xD800 + (value >> 10)));
        AddUnit(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    }
}

void RtfParser::AddByte(unsigned char byte) {
    // The byte is decoded with the current font's code page; false means the element budget ran
    // out.
    if (!m_builder.AddByte(byte, CurrentCodePage(), Current().format)) {
        Fail(Status::TooLarge);
    }
}

void RtfParser::AddUnit(char16_t unit) {
    if (!m_builder.AddUnit(unit, Current().format)) {
        Fail(Status::TooLarge);
    }
}

void RtfParser::EndParagraph() {
    const GroupState& state = Current();
    // Only body text ends paragraphs; \par inside a marker or elsewhere is dropped.
    if (state.destination != Destination::Text) {
        return;  // a break inside a list marker means nothing
    }
    // Must run before the builder closes the paragraph, because CompleteMarker looks at the
    // builder's open paragraph content and marker.
    CompleteMarker(state);
    if (!m_builder.EndParagraph(state.format, state.paragraph)) {
        Fail(Status::TooLarge);
    }
}

// Counts the items of a numbered list and gives a list paragraph that has
// text but no marker of its own (no \listtext or \pntext) one made from its
// list: a bullet, or its number. A paragraph outside a numbered list ends the
// count, and so does one of another numbered list.
void RtfParser::CompleteMarker(const GroupState& state) {
    using Kind = ListState::Kind;
    // A paragraph outside a list or in a bullet list resets the count. A Continue paragraph keeps
    // it, so continuation text inside an item does not break the numbering.
    if (state.list.kind == Kind::None || state.list.kind == Kind::Bullet) {
        m_nextNumber = 0;
    }
    // Empty paragraphs get no marker and do not advance the count.
    if (state.list.kind == Kind::None || state.list.kind == Kind::Continue ||
        !m_builder.HasContent()) {
        return;
    }
    int number = 0;
    if (state.list.kind == Kind::Number) {
        // Another list definition starts a new count.
        number = m_nextNumber > 0 && state.list == m_numberedList ? m_nextNumber : state.list.start;
        // The count is held at kMaxListNumber rather than growing without bound.
        m_nextNumber = std::min(number + 1, kMaxListNumber);
        m_numberedList = state.list;
    }
    // The count above still advances when the writer supplied its own \listtext or \pntext, so
    // later generated numbers stay in step.
    if (m_builder.HasMarker()) {
        return;
    }
    m_builder.SetMarker(state.list.kind == Kind::Bullet ? std::u16string(1, kBullet)
                                                        : NumberLabel(number, state.list.style),
                        state.format);
}

// Charges one element against the builder's budget for table entries, which are not text;
// exhausting it fails the parse with TooLarge.
void RtfParser::Spend() {
    if (!m_builder.Spend()) {
        Fail(Status::TooLarge);
    }
}
