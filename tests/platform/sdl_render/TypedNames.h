#pragma once
// Player names as players may type them, for the tests of how the game's labels show them: plain
// ones, Korean, and names that look like the labels' own rich text or its escape.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "platform/engine/Presentation.h"
#include "platform/sdl/render/RichText.h"

namespace pelmora::sdl {
inline void PrintTo(const TextRun& r, std::ostream* os) {
    *os << ::testing::PrintToString(r.text) << " in (" << r.color.r << ", " << r.color.g << ", " << r.color.b << ", "
        << r.color.a << ")";
}
}  // namespace pelmora::sdl

namespace pelmora::testing {

struct TypedName {
    const char* what;  // the case's words
    std::string name;
};

inline void PrintTo(const TypedName& n, std::ostream* os) { *os << ::testing::PrintToString(n.name); }

inline std::vector<TypedName> TypedNames() {
    return {
        {"plain", "Hana"},
        {"Korean", "박지성"},
        {"a colour left open", "<color=red>x"},
        {"a colour closed", "</color>"},
        {"a whole colour", "<color=#ff0000>Red</color>"},
        {"bold", "<b>"},
        {"a size", "<size=40>Big"},
        {"the escape's opening", "<noparse>"},
        {"the escape's closing", "</noparse>"},
        {"the escape's closing in capitals", "</NoParse>"},
        {"the escape's closing before a colour", "</noparse><color=red>x"},
        {"a whole escape", "<noparse><color=red>x</noparse>"},
        {"a lone less than", "<"},
        {"brackets", "<<>>"},
        {"a tag in a tag", "<color=<b>red>x"},
        {"empty", ""},
    };
}

// "the escape's closing" as a test name: TheEscapesClosing.
struct ByTypedName {
    std::string operator()(const ::testing::TestParamInfo<TypedName>& info) const {
        std::string out;
        bool start = true;
        for (char c : std::string(info.param.what)) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '\'') continue;
            if (!std::isalnum(u)) {
                start = true;
                continue;
            }
            out += start ? static_cast<char>(std::toupper(u)) : c;
            start = false;
        }
        return out;
    }
};

// What a label without tags of its own draws: the text in the label's colour, or nothing at all.
inline std::vector<sdl::TextRun> OneRun(const std::string& shown, Color base) {
    if (shown.empty()) return {};
    return {{shown, base}};
}

}  // namespace pelmora::testing
