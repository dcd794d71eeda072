// libFuzzer target for the texts the table reads from the peer (online/TableTexts.h): the
// statistics text of the start handshake and the deal order. Whatever the peer sends, the numbers
// read stay within the stored ranges, a deal order is taken only when it is 50 distinct ids 0..49,
// and what the table writes reads back as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "online/TableTexts.h"

namespace {

bool IsDeal(const std::vector<int>& ids) {
    if (ids.size() != 50) return false;
    std::vector<bool> seen(50, false);
    for (int id : ids) {
        if (id < 0 || id >= 50 || seen[static_cast<std::size_t>(id)]) return false;
        seen[static_cast<std::size_t>(id)] = true;
    }
    return true;
}

bool InRange(const pelmora::PeerStats& s) {
    return s.points >= 0 && s.total >= 0 && s.wins >= 0 && s.losses >= 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pelmora::fuzz::WatchReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelmora;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::optional<std::vector<int>> deal = ReadDealText(text);
    if (deal) {
        PELMORA_FUZZ_CHECK(IsDeal(*deal));
        PELMORA_FUZZ_CHECK(DealText(*deal) == text);  // only the plain writing is a deal order
    }

    StatsReading r = ReadStatsText(text);
    PELMORA_FUZZ_CHECK(r.fields >= 0 && static_cast<std::size_t>(r.fields) <= size + 1);
    if (r.numbers) {
        PELMORA_FUZZ_CHECK(InRange(r.stats));
        // What we would send back with these numbers reads as the same numbers.
        StatsReading again = ReadStatsText(StatsText(r.stats));
        PELMORA_FUZZ_CHECK(again.numbers && again.stats.points == r.stats.points && again.stats.total == r.stats.total &&
                           again.stats.wins == r.stats.wins && again.stats.losses == r.stats.losses);
    }
    if (r.deal) {
        PELMORA_FUZZ_CHECK(r.marker == "+");
        PELMORA_FUZZ_CHECK(IsDeal(*r.deal));
    }

    // An answer built from the input's bytes: the statistics, "+:" and a deal drawn from them.
    std::vector<int> left(50), drawn;
    for (int i = 0; i < 50; ++i) left[static_cast<std::size_t>(i)] = i;
    for (std::size_t i = 0; i < 50; ++i) {
        std::size_t pick = i < size ? data[i] % left.size() : 0;
        drawn.push_back(left[pick]);
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    PeerStats stats{size > 0 ? data[0] * 100 : 5, size > 1 ? data[1] : 2, size > 2 ? data[2] : 1, 1};
    StatsReading answer = ReadStatsText(StatsText(stats) + "+:" + DealText(drawn));
    PELMORA_FUZZ_CHECK(answer.numbers && answer.marker == "+" && answer.deal && *answer.deal == drawn);
    PELMORA_FUZZ_CHECK(answer.stats.points == stats.points && answer.stats.wins == stats.wins);

    fuzz::ForgetReports();
    return 0;
}
