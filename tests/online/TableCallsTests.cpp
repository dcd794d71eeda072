// The table's remote calls over a connected room: the own move goes out once it is played out,
// with the codes of the choices made in it; the peer's move is replayed with the peer's choices.
// The room is a stand-in that records what is sent (the room server is not part of these tests).
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "platform/rooms/RoomService.h"
#include "tests/flow/FlowFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

struct RecordingRoom final : RoomService {
    struct Call {
        std::string method;
        std::vector<RpcArg> args;
    };
    std::vector<Call> calls;
    bool IsConnected() const override { return true; }
    bool IsMasterClient() const override { return false; }
    void Disconnect() override {}
    void Rpc(int, const std::string& method, RpcTarget, std::vector<RpcArg> args) override {
        calls.push_back({method, std::move(args)});
    }
    const Call* Last(const std::string& method) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->method == method) return &*it;
        return nullptr;
    }
};

std::vector<int> Ints(const RecordingRoom::Call& c) {
    std::vector<int> out;
    for (auto& a : c.args) out.push_back(std::holds_alternative<int>(a) ? std::get<int>(a) : -999);
    return out;
}

struct OnlineFixture : FlowFixture {
    RecordingRoom room;
    void SetUp() override {
        FlowFixture::SetUp();
        InstallRoomService(&room);
    }
    void TearDown() override {
        FlowFixture::TearDown();
        InstallRoomService(nullptr);
    }
};

struct SentMove {
    const char* name;
    Deal deal;
    std::vector<bool> answers;  // hand card's question first
    int kukjin, select;
};

void PrintTo(const SentMove& m, std::ostream* os) { *os << m.name; }

struct SentMoveTest : OnlineFixture, ::testing::WithParamInterface<SentMove> {};

const Ids kKukjinFloor = {33, 1, 5, 9, 13, 17, 21, 25};

const SentMove kSentMoves[] = {
    {"NoQuestion", {{0, 4, 8, 12, 16, 20, 24, 28}, {1}, {}, {33}}, {}, 0, 0},
    {"HandCancelDeckOk", {{0, 4, 2, 6, 16, 20, 24, 28}, {1}, {}, {5}}, {false, true}, 0, 12},
    {"DeckCardOnlyCancel", {{0, 4, 8, 6, 16, 20, 24, 28}, {1}, {}, {5}}, {false}, 0, 20},
    {"KukjinAsDoubleSkin", {kKukjinFloor, {32}, {}, {30}}, {false}, 2, 0},
    {"KukjinAsAnimal", {kKukjinFloor, {32}, {}, {30}}, {true}, 0, 0},
};

}  // namespace

TEST_P(SentMoveTest, TheMoveGoesOutWhenPlayedOutWithTheCodesOfItsChoices) {
    const SentMove& m = GetParam();
    Open(m.deal);
    int card = m.deal.mine.front();
    Tap(card);
    std::vector<bool> answers = m.answers;
    // The move is played out here first; then it goes to the peer and the turn change waits for
    // the peer's acknowledgement.
    ASSERT_TRUE(RunUntil(
        [&] {
            AnswerIfAsked(answers);
            return room.Last("PutXyRPC") != nullptr;
        },
        10_s));
    EXPECT_TRUE(answers.empty()) << "every question was asked";
    EXPECT_EQ(gm->PutTurn, 1);
    EXPECT_EQ(Ints(*room.Last("PutXyRPC")), (std::vector<int>{card, 0, m.kukjin, m.select}));
    engine->RunFor(2_s);
    EXPECT_EQ(gm->CurTurn, PLAYERTURN) << "the turn waits for the peer";
    gm->PutRPC();
    ASSERT_TRUE(RunUntil([&] { return gm->CurTurn == OTHERTURN; }, 2_s));
}

INSTANTIATE_TEST_SUITE_P(Moves, SentMoveTest, ::testing::ValuesIn(kSentMoves),
                         [](const auto& p) { return std::string(p.param.name); });

namespace {

struct ReplayedMove {
    const char* name;
    int select;     // the peer's card-choice code
    int takenCard;  // the floor card of month 0 the peer's card 1 takes
    int takenRow;
};

void PrintTo(const ReplayedMove& m, std::ostream* os) { *os << m.name << " (code " << m.select << ")"; }

struct ReplayedMoveTest : OnlineFixture, ::testing::WithParamInterface<ReplayedMove> {};

const ReplayedMove kReplayed[] = {
    {"SecondCard", 1, 2, 3},
    {"FirstCard", 2, 0, 0},
    {"NoAnswerTakesTheCardFoundFirst", 0, 0, 0},
};

}  // namespace

TEST_P(ReplayedMoveTest, ThePeersCardTakesWhatThePeerChose) {
    const ReplayedMove& m = GetParam();
    // Slot 0 holds 0 (a Light), then 2 (a Skin); the peer plays its card 1 of that month.
    Open({{0, 4, 2, 12, 16, 20, 24, 28}, {}, {1}, {33}}, OTHERTURN);
    gm->PutXyRPC(1, 0, 0, m.select);
    ASSERT_NE(gm->TouchedCard, nullptr);
    EXPECT_EQ(gm->TouchedCard->Index, 1);
    ASSERT_TRUE(RunUntil([&] { return room.Last("PutRPC") != nullptr; }, 10_s))
        << "the replayed move is acknowledged when its turn change starts";
    Ids row = Row(OTHERTURN, m.takenRow);
    EXPECT_NE(std::find(row.begin(), row.end(), m.takenCard), row.end());
    EXPECT_EQ(Slot(0).size(), 1u);
}

TEST_F(OnlineFixture, APeerCardNotInTheOpponentsHandIsIgnored) {
    Open({{0, 4, 8, 12, 16, 20, 24, 28}, {}, {1}, {33}}, OTHERTURN);
    gm->PutXyRPC(0, 0, 0, 0);  // card 0 lies on the floor
    EXPECT_EQ(gm->TouchedCard, nullptr);
    engine->RunFor(3_s);
    EXPECT_EQ(Hand(OTHERTURN).size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Codes, ReplayedMoveTest, ::testing::ValuesIn(kReplayed),
                         [](const auto& p) { return std::string(p.param.name); });

namespace {

// The end of an online game with the peer's score and the points anywhere in an int: nothing
// wraps (the sanitizer build stops at a signed overflow), the points end within 0..10^9 and the
// loser keeps its 10.
constexpr int kTop = 1'000'000'000;
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

struct StopCase {
    const char* name;
    bool localWins;
    int score, gp1, gp2;
    int paid, gp1After, gp2After;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << "{" << (c.localWins ? "this device" : "the peer") << " wins " << c.score << ", points " << c.gp1 << " "
        << c.gp2 << ", paid " << c.paid << ", after " << c.gp1After << " " << c.gp2After << "}";
}

const StopCase kStopCases[] = {
    {"a plain win", true, 7, 100, 200, 7, 107, 193},
    {"a score of INT_MAX is capped by the winners points", true, kIntMax, 100, 200, 100, 200, 100},
    {"a score of INT_MIN pays nothing", true, kIntMin, 100, 200, 0, 100, 200},
    {"winner at INT_MAX comes back to the top", true, 7, kIntMax, 200, 0, kTop, 200},
    {"loser at INT_MIN is raised to 10 and pays nothing", true, 7, 100, kIntMin, 0, 100, 10},
    {"peer at INT_MAX comes back to the top", false, 7, 100, kIntMax, 0, 100, kTop},
    {"peer wins against a player at INT_MIN", false, 7, kIntMin, 200, 0, 10, 200},
    {"peer wins INT_MAX against a player at INT_MAX", false, kIntMax, kIntMax, 200, 200, kTop - 200, 400},
};

struct StopTest : OnlineFixture, ::testing::WithParamInterface<StopCase> {};

}  // namespace

TEST_P(StopTest, TheEndOfAnOnlineGameKeepsThePointsInRange) {
    const StopCase& c = GetParam();
    Open({{0, 4, 8, 12, 16, 20, 24, 28}, {}, {}, {}});
    gm->GamePoint1 = c.gp1;
    gm->GamePoint2 = c.gp2;
    gm->StopRPC(c.localWins ? gm->UserName1 : gm->UserName2, c.score, " GPoint = x");
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled.back().paid, c.paid);
    EXPECT_EQ(gm->GamePoint1, c.gp1After);
    EXPECT_EQ(gm->GamePoint2, c.gp2After);
    EXPECT_EQ(gm->GameWin1, c.score > 0 && c.localWins ? 1 : 0);
    EXPECT_EQ(gm->GameLose1, c.score > 0 && !c.localWins ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Points, StopTest, ::testing::ValuesIn(kStopCases), ByCaseName());

namespace {

// The peer's Go count, whatever number its message carries, stays a count a game can reach.
struct PeerGoCase {
    const char* name;
    int goDlg, go;
    int go2;
};

void PrintTo(const PeerGoCase& c, std::ostream* os) {
    *os << "{GoRPC " << c.goDlg << " " << c.go << ", Go count " << c.go2 << "}";
}

const PeerGoCase kPeerGoCases[] = {
    {"a third Go", 2, 3, 3},
    {"a Stop after two Go", 3, -2, 2},
    {"a Stop without a Go", 3, 0, 0},
    {"a Go count of INT_MAX", 2, kIntMax, 10},
    {"a Stop carrying INT_MIN", 3, kIntMin, 10},
};

struct PeerGoTest : OnlineFixture, ::testing::WithParamInterface<PeerGoCase> {};

}  // namespace

TEST_P(PeerGoTest, ThePeersGoCountStaysWithinTen) {
    const PeerGoCase& c = GetParam();
    Open({{0, 4, 8, 12, 16, 20, 24, 28}, {}, {}, {}});
    gm->GoRPC(c.goDlg, c.go);
    EXPECT_EQ(gm->Go2, c.go2);
    EXPECT_EQ(Toasted(std::to_string(c.go2) + " Go", 1000, -250), c.go >= 1) << "a Go is shown, a Stop is not";
}

INSTANTIATE_TEST_SUITE_P(Points, PeerGoTest, ::testing::ValuesIn(kPeerGoCases), ByCaseName());
