// DriftwoodPalette: the colours of one palette file of the module
// (Resources/palettes/<name>.txt). Each line names a part of the scene and
// gives its colours as six hex digits:
//
//     sky   <6 colours, top to horizon>
//     sun   <colour>
//     sea   <4 colours, far to near>
//     crest <colour> alpha <0..255>
//
// '#' starts a comment; other names ("wood") are ignored.
#pragma once

#include <array>
#include <string>

class DriftwoodPalette {
  public:
    using Colour = std::array<float, 3>;

    // Reads the file at path; false (and Error()) when it cannot be read or
    // lacks a part of the scene.
    bool Load(const std::string& path);
    const std::string& Error() const { return m_error; }

    std::array<Colour, 6> sky{};
    Colour sun{};
    std::array<Colour, 4> sea{};
    Colour crest{};
    float crestAlpha = 0;

  private:
    std::string m_error;
};
