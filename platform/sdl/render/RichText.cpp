/*
 * Splits label text into coloured runs in one pass. Plain characters gather in a pending string,
 * tags change a stack of colours, and a flush turns the pending text into a run of the colour on
 * top. Spans of typed text are looked for before tags, so a tag inside one has no effect.
 * StripRichText uses the same parser and so agrees with it on what counts as a tag.
 */
#include "platform/sdl/render/RichText.h"

#include <cctype>
#include <optional>

#include "platform/engine/Presentation.h"

namespace pelmora::sdl {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The caller must make sure that s holds all the digits; ParseColorValue checks the length first.
// On failure out may hold a partial value.
bool Hex(std::string_view s, std::size_t at, std::size_t digits, int& out) {
    out = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        int d = HexDigit(s[at + i]);
        if (d < 0) return false;
        out = out * 16 + d;
    }
    return true;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast matters for UTF-8: tolower is undefined for the negative values that bytes above
    // 127 have where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Kind None tells the parser to treat the '<' as ordinary text. The length counts both brackets,
// so "<b>" has length 3.
struct Tag {
    enum Kind { None, ColorOpen, ColorClose, Dropped } kind = None;
    Color color;
    std::size_t length = 0;
};

// The tag starting at text[at] (a '<'), if it is one we know. A tag holds no '<': a '<' before
// the '>' makes the first one text, so nothing reaches past the next '<' for its end.
Tag ReadTag(std::string_view text, std::size_t at, Color current) {
    Tag tag;
    std::size_t end = text.find_first_of("<>", at + 1);
    if (end == std::string_view::npos || text[end] != '>') return tag;
    std::string body = Lower(text.substr(at + 1, end - at - 1));
    tag.length = end - at + 1;
    if (body == "/color") {
        tag.kind = Tag::ColorClose;
    } else if (body.rfind("color=", 0) == 0) {
        // Seven characters, "<color=", are skipped: for "<color=#0b0>" the '>' is at 11, which
        // leaves 11 - 7 = 4 characters, "#0b0". Matching quotes around the value are then removed.
        std::string value = std::string(text.substr(at + 7, end - at - 7));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        Color c = current;
        // An unreadable colour makes the whole tag plain text, shown with its brackets.
        if (!ParseColorValue(value, c)) return {};
        tag.kind = Tag::ColorOpen;
        tag.color = c;
    } else if (body == "b" || body == "/b" || body == "i" || body == "/i" || body == "/size" ||
               body.rfind("size=", 0) == 0) {
        tag.kind = Tag::Dropped;
    } else {
        return {};
    }
    return tag;
}

}  // namespace

// Writes to out only on success, so a caller's default survives a false result.
bool ParseColorValue(std::string_view value, Color& out) {
    if (!value.empty() && value.front() == '#') {
        int r = 0, g = 0, b = 0, a = 255;
        std::size_t n = value.size() - 1;
        if (n == 3) {
            if (!Hex(value, 1, 1, r) || !Hex(value, 2, 1, g) || !Hex(value, 3, 1, b)) return false;
            // Times 17 doubles the hex digit: b is 11, and 11 * 17 = 187 = 0xbb, so "#0b0" equals
            // "#00bb00".
            r *= 17;
            g *= 17;
            b *= 17;
        } else if (n == 6 || n == 8) {
            if (!Hex(value, 1, 2, r) || !Hex(value, 3, 2, g) || !Hex(value, 5, 2, b)) return false;
            if (n == 8 && !Hex(value, 7, 2, a)) return false;
        } else {
            return false;
        }
        out = Color::FromBytes(r, g, b, a);
        return true;
    }
    struct Named {
        const char* name;
        Color color;
    };
    static const Named kNames[] = {
        {"red", Color(1, 0, 0)},           {"green", Color(0, 0.5f, 0)},    {"blue", Color(0, 0, 1)},
        {"white", Color(1, 1, 1)},         {"black", Color(0, 0, 0)},       {"yellow", Color(1, 0.92f, 0.016f)},
        {"cyan", Color(0, 1, 1)},          {"magenta", Color(1, 0, 1)},     {"grey", Color(0.5f, 0.5f, 0.5f)},
        {"gray", Color(0.5f, 0.5f, 0.5f)}, {"orange", Color(1, 0.65f, 0)}, {"lime", Color(0, 1, 0)},
    };
    std::string lower = Lower(value);
    for (const Named& n : kNames)
        if (lower == n.name) {
            out = n.color;
            return true;
        }
    return false;
}

std::vector<TextRun> ParseRichText(std::string_view text, Color base) {
    std::vector<TextRun> runs;
    // The base colour stays at the bottom and is never popped, so back() is valid throughout and a
    // surplus "</color>" just disappears.
    std::vector<Color> stack{base};
    std::string pending;
    auto flush = [&] {
        if (pending.empty()) return;
        // Dropped tags flush as well, and this merge joins the pieces again: "a<b>b</b>c" comes
        // out as the single run "abc".
        if (!runs.empty() && runs.back().color == stack.back())
            runs.back().text += pending;
        else
            runs.push_back({pending, stack.back()});
        pending.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            // What a player typed: drawn as it stands, in the colour around it.
            if (std::optional<PlainTextSpan> span = PlainTextSpanAt(text, i)) {
                // Goes into the pending text without a flush because the colour does not change.
                // The index then jumps past the span, so its content is never scanned for tags.
                pending.append(text.substr(span->contentBegin, span->contentEnd - span->contentBegin));
                i = span->end;
                continue;
            }
            Tag tag = ReadTag(text, i, stack.back());
            if (tag.kind != Tag::None) {
                // The text gathered so far belongs to the colour before the tag, so it must be
                // flushed before the stack changes.
                flush();
                if (tag.kind == Tag::ColorOpen) {
                    stack.push_back(tag.color);
                } else if (tag.kind == Tag::ColorClose && stack.size() > 1) {
                    stack.pop_back();
                }
                i += tag.length;
                continue;
            }
        }
        // Going byte by byte keeps UTF-8 whole, as no byte of a multi-byte character equals '<'.
        pending += text[i];
        ++i;
    }
    flush();
    return runs;
}

std::string StripRichText(std::string_view text) {
    std::string out;
    for (const TextRun& r : ParseRichText(text, Color::White())) out += r.text;
    return out;
}

}  // namespace pelmora::sdl
