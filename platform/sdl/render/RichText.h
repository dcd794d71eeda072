#pragma once
// The labels' rich text: "<color=#00bb00>3</color> Go" is drawn as a green "3" and a plain " Go".
// Colour tags nest; <b>, <i> and <size=..> are accepted and dropped (the desktop draws one face).
// "<noparse>...</noparse>" holds text drawn as it stands, tags and all; it is how a player's name
// goes into a label (PlainText in platform/engine/Presentation.h), and without its closing tag it
// runs to the end. Tag names match in any case; a tag holds no '<'. Anything that is not one of
// these tags is text and is drawn as it stands.
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace pelmora::sdl {

struct TextRun {
    std::string text;  // UTF-8, no tags
    Color color;
    bool operator==(const TextRun&) const = default;
};

// The runs of one line of rich text, in order; neighbouring runs of one colour are merged.
// `base` is the colour outside every tag.
std::vector<TextRun> ParseRichText(std::string_view text, Color base);

// The text without its tags.
std::string StripRichText(std::string_view text);

// "#rgb", "#rrggbb", "#rrggbbaa" or one of the usual colour names; false for anything else.
bool ParseColorValue(std::string_view value, Color& out);

}  // namespace pelmora::sdl
