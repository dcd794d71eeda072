// libFuzzer target for what the update check and the market-version query read from a fetched
// page: CutMarketVersion cuts the version out of the page, ParseDecimal reads it as a number (the
// title's check reads the whole page as one). The first byte of the input is the cut's length
// (a signed byte), the rest the page.
// Promises: the cut is `length` characters starting 18 after the first "softwareVersion" (17
// without one), none when the page is too short or the length negative; a decimal is taken when
// it is one (blanks around an optional sign, digits, an optional fraction) and in range, and
// then reads as the nearest float, as strtof reads it; nothing else is taken; the shortest text
// of a float reads back as that float.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "services/GPGSManager.h"

namespace {

using namespace pelmora;

std::string Trim(const std::string& s, const char* blanks) {
    std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// [+-]? then digits and at most one '.', at least one digit.
bool LooseDecimal(const std::string& t) {
    std::size_t i = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    std::size_t digits = 0, dots = 0;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') ++digits;
        else if (t[i] == '.') ++dots;
        else return false;
    }
    return digits > 0 && dots <= 1;
}

// [+-]?[0-9]+(\.[0-9]+)?
bool PlainDecimal(const std::string& t) {
    std::size_t i = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    std::size_t intDigits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++intDigits;
    if (intDigits == 0) return false;
    if (i == t.size()) return true;
    if (t[i] != '.') return false;
    std::size_t fracDigits = 0;
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++fracDigits;
    return fracDigits > 0 && i == t.size();
}

void CheckDecimal(const std::string& text) {
    const std::optional<float> v = ParseDecimal(text);
    if (v) {
        const std::string t = Trim(text, " \t\r\n\v\f");
        PELMORA_FUZZ_CHECK(LooseDecimal(t));
        PELMORA_FUZZ_CHECK(std::isfinite(*v));
        PELMORA_FUZZ_CHECK(*v == std::strtof(t.c_str(), nullptr));
        return;
    }
    // A plain decimal between blanks is refused only when no float holds it.
    const std::string t = Trim(text, " \t");
    if (PlainDecimal(t)) {
        const float f = std::strtof(t.c_str(), nullptr);
        const bool zero = t.find_first_of("123456789") == std::string::npos;
        PELMORA_FUZZ_CHECK(!(zero || std::isnormal(f)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pelmora::fuzz::WatchReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int length = static_cast<std::int8_t>(data[0]);
    const std::string page(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::size_t mark = page.find("softwareVersion");
    const long long start = mark == std::string::npos ? 17 : static_cast<long long>(mark) + 18;
    for (int len : {length, 3}) {
        const std::optional<std::string> cut = CutMarketVersion(page, len);
        if (len < 0 || start + len > static_cast<long long>(page.size())) {
            PELMORA_FUZZ_CHECK(!cut);
        } else {
            PELMORA_FUZZ_CHECK(cut && *cut == page.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(len)));
            CheckDecimal(*cut);
        }
    }
    CheckDecimal(page);

    // The shortest text of a float drawn from the input reads back as that float.
    if (page.size() >= 4) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, page.data(), 4);
        const float f = std::bit_cast<float>(bits);
        const std::string shown = DecimalText(f);
        if (std::isfinite(f) && shown.find('e') == std::string::npos) {
            const std::optional<float> back = ParseDecimal(shown);
            PELMORA_FUZZ_CHECK(back && *back == f);
        }
    }

    pelmora::fuzz::ForgetReports();
    return 0;
}
