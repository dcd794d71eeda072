// libFuzzer target for the deal text of pelmora-sim --deal: 50 card ids 0..49, each once, each
// followed by ':'. The reader takes a text exactly when it is such a list, what it reads is that
// list, and a deal written back reads the same. Every order of the 50 cards is a deal: one drawn
// from the input is written and read too, so acceptance is exercised whatever the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "sim/Simulation.h"

namespace {

constexpr int kCards = 50;

std::string Write(const std::vector<int>& deal) {
    std::string out;
    for (int id : deal) out += std::to_string(id) + ":";
    return out;
}

// The ids of a text made of pieces "<1 or 2 digits>:" and nothing else; whether they are a deal
// is left to the caller. `canonical` tells whether every id is written without a leading zero.
std::optional<std::vector<int>> Pieces(const std::string& text, bool& canonical) {
    std::vector<int> ids;
    canonical = true;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t digits = 0;
        int value = 0;
        while (i + digits < text.size() && text[i + digits] >= '0' && text[i + digits] <= '9' && digits < 3) {
            value = value * 10 + (text[i + digits] - '0');
            ++digits;
        }
        if (digits == 0 || digits > 2 || i + digits >= text.size() || text[i + digits] != ':') return std::nullopt;
        if (digits == 2 && text[i] == '0') canonical = false;
        ids.push_back(value);
        i += digits + 1;
    }
    return ids;
}

bool IsDeal(const std::vector<int>& ids) {
    if (ids.size() != static_cast<std::size_t>(kCards)) return false;
    std::vector<bool> seen(kCards, false);
    for (int id : ids) {
        if (id < 0 || id >= kCards || seen[static_cast<std::size_t>(id)]) return false;
        seen[static_cast<std::size_t>(id)] = true;
    }
    return true;
}

void CheckReading(const std::string& text) {
    using namespace pelmora;
    std::vector<int> deal;
    std::string error;
    const bool ok = ParseDealText(text, deal, error);

    bool canonical = false;
    std::optional<std::vector<int>> ids = Pieces(text, canonical);
    const bool isDeal = ids && IsDeal(*ids);
    // Only a deal is taken, and a deal written plainly is never refused.
    if (ok) PELMORA_FUZZ_CHECK(isDeal && deal == *ids);
    if (isDeal && canonical) PELMORA_FUZZ_CHECK(ok);

    if (ok) {
        PELMORA_FUZZ_CHECK(IsDeal(deal));
        std::vector<int> again;
        std::string error2;
        PELMORA_FUZZ_CHECK(ParseDealText(Write(deal), again, error2) && again == deal);
    } else {
        PELMORA_FUZZ_CHECK(!error.empty());
        PELMORA_FUZZ_CHECK(pelmora::fuzz::FairMessage(error, text.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pelmora::fuzz::WatchReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckReading(text);

    // A deal drawn from the input's bytes (each byte picks among the cards not yet dealt).
    std::vector<int> left(kCards);
    std::iota(left.begin(), left.end(), 0);
    std::vector<int> deal;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kCards); ++i) {
        std::size_t pick = i < size ? data[i] % left.size() : 0;
        deal.push_back(left[pick]);
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    const std::string written = Write(deal);
    std::vector<int> read;
    std::string error;
    PELMORA_FUZZ_CHECK(pelmora::ParseDealText(written, read, error) && read == deal);
    CheckReading(written);

    pelmora::fuzz::ForgetReports();
    return 0;
}
