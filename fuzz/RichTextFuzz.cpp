// libFuzzer target for the labels' rich text: ParseRichText, StripRichText and ParseColorValue.
// The first byte of the input picks the base colour, the rest is the text (and, as it stands, a
// colour value).
// Promises: the runs, joined, are the stripped text; no run is empty and neighbours differ in
// colour; the runs of UTF-8 text are UTF-8; every colour has its channels in [0, 1]; stripping
// only takes bytes out, and a text with no '<' or no '>' comes back as it stands, in one run of
// the base colour; a text wrapped in a colour tag or in a dropped tag keeps its runs' texts; a
// colour value is taken when it is "#rgb", "#rrggbb" or "#rrggbbaa" (any case) and then has
// exactly those bytes, or when it is a name (letters only); nothing else is a colour.
// Strict (PELMORA_FUZZ_STRICT=1): the runs contain no tag, so stripping a stripped text changes
// nothing (but for text in a <noparse> span, where the parser knows that tag). A player's name
// put in through PlainText is drawn exactly as typed, in the colour around it, with the game's
// own colours before and after it untouched.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/engine/Presentation.h"
#include "platform/sdl/render/RichText.h"

namespace {

using pelmora::Color;
using pelmora::sdl::ParseColorValue;
using pelmora::sdl::ParseRichText;
using pelmora::sdl::StripRichText;
using pelmora::sdl::TextRun;

bool InRange(const Color& c) {
    for (float v : {c.r, c.g, c.b, c.a})
        if (!(v >= 0.f && v <= 1.f)) return false;
    return true;
}

int Byte(float channel) { return static_cast<int>(channel * 255.f + 0.5f); }

bool IsSubsequence(std::string_view part, std::string_view whole) {
    std::size_t i = 0;
    for (char c : whole)
        if (i < part.size() && part[i] == c) ++i;
    return i == part.size();
}

// Well-formed UTF-8 (no check for overlong forms or surrogates: stripping cuts only at ASCII
// bytes, which is what this is to show).
bool Utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

std::string Joined(const std::vector<TextRun>& runs) {
    std::string out;
    for (const TextRun& r : runs) out += r.text;
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void CheckColorValue(std::string_view value) {
    Color c(0.25f, 0.5f, 0.75f, 0.125f);
    const bool ok = ParseColorValue(value, c);
    const bool hash = !value.empty() && value[0] == '#';
    bool hexDigits = hash;
    for (std::size_t i = 1; hash && i < value.size(); ++i) hexDigits = hexDigits && HexValue(value[i]) >= 0;
    const std::size_t n = value.size() - (hash ? 1 : 0);
    const bool hexForm = hexDigits && (n == 3 || n == 6 || n == 8);
    if (hexForm) PELMORA_FUZZ_CHECK(ok);
    if (!ok) return;
    PELMORA_FUZZ_CHECK(InRange(c));
    if (hash) {
        PELMORA_FUZZ_CHECK(hexForm);
        auto at = [&](std::size_t i, std::size_t digits) {
            int v = 0;
            for (std::size_t k = 0; k < digits; ++k) v = v * 16 + HexValue(value[1 + i * digits + k]);
            return digits == 1 ? v * 17 : v;
        };
        const std::size_t digits = n == 3 ? 1 : 2;
        PELMORA_FUZZ_CHECK(Byte(c.r) == at(0, digits) && Byte(c.g) == at(1, digits) && Byte(c.b) == at(2, digits));
        PELMORA_FUZZ_CHECK(Byte(c.a) == (n == 8 ? at(3, 2) : 255));
    } else {
        PELMORA_FUZZ_CHECK(!value.empty());
        for (char ch : value) PELMORA_FUZZ_CHECK((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'));
    }
}

bool NamesNoparse(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return lower.find("noparse") != std::string::npos;
}

void CheckRuns(std::string_view text, Color base) {
    const std::vector<TextRun> runs = ParseRichText(text, base);
    const std::string stripped = StripRichText(text);
    PELMORA_FUZZ_CHECK(Joined(runs) == stripped);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        PELMORA_FUZZ_CHECK(!runs[i].text.empty());
        PELMORA_FUZZ_CHECK(InRange(runs[i].color));
        if (i > 0) PELMORA_FUZZ_CHECK(!(runs[i].color == runs[i - 1].color));
    }
    PELMORA_FUZZ_CHECK(IsSubsequence(stripped, text));
    if (Utf8(text))
        for (const TextRun& r : runs) PELMORA_FUZZ_CHECK(Utf8(r.text));
    if (text.find('<') == std::string_view::npos || text.find('>') == std::string_view::npos) {
        PELMORA_FUZZ_CHECK(stripped == text);
        PELMORA_FUZZ_CHECK(runs.size() == (text.empty() ? 0u : 1u));
        if (!runs.empty()) PELMORA_FUZZ_CHECK(runs[0].color == base);
    }
    // Strict: no tag is left in the runs. A text naming "noparse" is left out: a <noparse> span
    // holds text drawn as it stands, tags and all, where the parser knows that tag.
    if (pelmora::fuzz::Strict() && !NamesNoparse(text)) {
        for (const TextRun& r : runs) PELMORA_FUZZ_CHECK(StripRichText(r.text) == r.text);
        PELMORA_FUZZ_CHECK(StripRichText(stripped) == stripped);
    }
}

// A player's name goes into a label through PlainText: whatever its bytes, it is drawn as typed,
// in the colour around it, and a game text before and after it keeps its own colours.
void CheckPlainText(std::string_view name, Color base) {
    const std::string plain = pelmora::PlainText(name);
    PELMORA_FUZZ_CHECK(pelmora::UndoPlainText(plain) == name);
    PELMORA_FUZZ_CHECK(StripRichText(plain) == name);
    const std::vector<TextRun> runs = ParseRichText(plain, base);
    PELMORA_FUZZ_CHECK(Joined(runs) == name);
    for (const TextRun& r : runs) PELMORA_FUZZ_CHECK(r.color == base);

    const std::string line = "<color=#00bb00>3</color> " + plain + " <color=red>Go</color>";
    const std::vector<TextRun> around = ParseRichText(line, base);
    PELMORA_FUZZ_CHECK(Joined(around) == "3 " + std::string(name) + " Go");
    PELMORA_FUZZ_CHECK(!around.empty() && around.front().text == "3" && around.back().text == "Go");
    PELMORA_FUZZ_CHECK(around.back().color == Color(1, 0, 0));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pelmora::fuzz::WatchReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int b = data[0];
    const Color base = b < 128 ? Color::White() : Color::FromBytes(b, 255 - b, b / 2, b | 1);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    CheckRuns(text, base);
    CheckColorValue(text);
    CheckPlainText(text, base);

    // A colour drawn from the input's bytes, in each of the three forms, and the text's plain
    // part (no '<', no '>') wrapped in tags.
    std::uint8_t rgba[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < 4 && i + 1 < size; ++i) rgba[i] = data[i + 1];
    char hex[16];
    std::snprintf(hex, sizeof hex, "#%02x%02X%02x%02X", rgba[0], rgba[1], rgba[2], rgba[3]);
    const std::string forms[] = {std::string(hex, 4), std::string(hex, 7), std::string(hex, 9)};
    for (const std::string& form : forms) CheckColorValue(form);
    Color chosen;
    PELMORA_FUZZ_CHECK(ParseColorValue(forms[2], chosen));

    std::string plain;
    for (char c : text)
        if (c != '<' && c != '>') plain += c;
    const std::vector<TextRun> expected =
        plain.empty() ? std::vector<TextRun>{} : std::vector<TextRun>{{plain, chosen}};
    for (const std::string& open : {"<color=" + forms[2] + ">", "<COLOR=\"" + forms[2] + "\">", "<color='" + forms[2] + "'>"}) {
        PELMORA_FUZZ_CHECK(ParseRichText(open + plain + "</color>", base) == expected);
        CheckRuns(open + plain + "</color>", base);
    }
    for (const char* dropped : {"<b>", "<i>", "<size=40>"}) {
        const std::string wrapped = dropped + plain + "</b></i></size>";
        PELMORA_FUZZ_CHECK(StripRichText(wrapped) == plain);
        CheckRuns(wrapped, base);
    }

    pelmora::fuzz::ForgetReports();
    return 0;
}
