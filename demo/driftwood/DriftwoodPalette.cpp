/*
 * Parses a palette text file line by line into the public colour fields. It stops at the first
 * malformed line of a known part, and at the end it requires that sky, sun, sea and crest have
 * each appeared.
 */
#include "DriftwoodPalette.h"

#include <fstream>
#include <sstream>

namespace {

// Accepts exactly six hex digits and scales each byte to the range 0 to 1: "ff8000" gives 1.0,
// 0.502 and 0.0.
bool ParseColour(const std::string& word, DriftwoodPalette::Colour* colour) {
    if (word.size() != 6 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return false;
    }
    const unsigned long value = std::stoul(word, nullptr, 16);
    (*colour)[0] = static_cast<float>((value >> 16) & 0xff) / 255.0f;
    (*colour)[1] = static_cast<float>((value >> 8) & 0xff) / 255.0f;
    (*colour)[2] = static_cast<float>(value & 0xff) / 255.0f;
    return true;
}

// Fills all N colours from the next N words; any words after them on the line are not looked at.
template <std::size_t N>
bool ParseColours(std::istringstream& words, std::array<DriftwoodPalette::Colour, N>* colours) {
    for (auto& colour : *colours) {
        std::string word;
        if (!(words >> word) || !ParseColour(word, &colour)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool DriftwoodPalette::Load(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        m_error = "cannot read " + path;
        return false;
    }
    bool haveSky = false, haveSun = false, haveSea = false, haveCrest = false;
    std::string line;
    // Everything from '#' on is dropped; lines left empty and unknown part names pass without
    // error, and a later line for the same part overwrites the earlier one.
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string part;
        if (!(words >> part)) {
            continue;
        }
        bool ok = true;
        if (part == "sky") {
            ok = haveSky = ParseColours(words, &sky);
        } else if (part == "sun") {
            std::string word;
            ok = haveSun = static_cast<bool>(words >> word) && ParseColour(word, &sun);
        } else if (part == "sea") {
            ok = haveSea = ParseColours(words, &sea);
        } else if (part == "crest") {
            std::string word, alphaWord;
            int alpha = -1;
            // The crest line needs a colour, the word alpha and an integer from 0 to 255; alpha
            // 128 gives about 0.502.
            ok = haveCrest = static_cast<bool>(words >> word) && ParseColour(word, &crest) &&
                             static_cast<bool>(words >> alphaWord >> alpha) &&
                             alphaWord == "alpha" && alpha >= 0 && alpha <= 255;
            crestAlpha = static_cast<float>(alpha) / 255.0f;
        }
        if (!ok) {
            m_error = path + ": cannot read the line \"" + line + "\"";
            return false;
        }
    }
    if (!(haveSky && haveSun && haveSea && haveCrest)) {
        m_error = path + ": sky, sun, sea and crest are all needed";
        return false;
    }
    return true;
}
