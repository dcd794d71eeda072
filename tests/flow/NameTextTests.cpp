// The players' names on the table, as the desktop's rich-text parser draws the labels they are
// in: the name plates, the chat lines of a Buck and of a settlement, the Go question's title and
// the plates' record toasts show a name exactly as typed, in the label's own colour. The log, the
// speech and the message to the peer get the name as typed, with no escape in it.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "platform/rooms/RoomService.h"
#include "tests/flow/FlowFixture.h"
#include "tests/platform/sdl_render/TypedNames.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

// A room that is up and keeps what the table sends (no room server in these tests).
struct KeptRoom final : RoomService {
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

struct NameOnTheTable : FlowFixture, ::testing::WithParamInterface<TypedName> {
    KeptRoom room;  // installed by the online case
    void TearDown() override {
        FlowFixture::TearDown();
        InstallRoomService(nullptr);
    }
    const std::string& name() const { return GetParam().name; }

    static TextLabel* LabelOf(GameObject* o) { return o ? o->GetComponent<TextLabel>() : nullptr; }
    static TextLabel* PlateLabel(GameObject* plate) { return LabelOf(plate ? plate->GetChild(0) : nullptr); }
    // What the label draws, as the desktop draws it.
    static std::vector<sdl::TextRun> Drawn(const TextLabel& l) { return sdl::ParseRichText(l.text, l.color); }
    TextLabel& Chat() const {
        TextLabel* chat = LabelOf(gm->ChatObject);
        EXPECT_NE(chat, nullptr);
        return *chat;
    }

    // Two Lights with the rain Light and the three birds in the local pile: 7 points, a Go question.
    void OpenWithSevenPoints() {
        const Ids lights{0, 8, 44}, animals{4, 12, 29};
        Ids deck = lights;
        deck.insert(deck.end(), animals.begin(), animals.end());
        Open({{}, {}, {}, deck});
        Place(PLAYERTURN, 0, lights);
        Place(PLAYERTURN, 1, animals);
        gm->Shake1 = gm->Shake2 = 0;
    }
    // Nothing the host speaks or shows carries the escape itself.
    void ExpectNoEscapeSpoken() const {
        for (const auto& s : host.spoken) EXPECT_EQ(s.text.find(kPlainTextOpen), std::string::npos) << s.text;
    }
};

}  // namespace

TEST_P(NameOnTheTable, PlatesShowBothNamesAsTyped) {
    EnterTable();
    RunToPlay();
    gm->UserName1 = name();
    gm->UserName2 = name() + "2";
    gm->SetTimeStop(true);  // both plates show 00 seconds
    gm->Changed();
    engine->Step();
    TextLabel* mine = PlateLabel(gm->DnName);
    TextLabel* theirs = PlateLabel(gm->UpName);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(Drawn(*mine), OneRun("00 : " + name(), mine->color));
    EXPECT_EQ(Drawn(*theirs), OneRun("00 : " + name() + "2", theirs->color));
    // The plate of the counts keeps its own colours.
    TextLabel* info = PlateLabel(gm->DnInfo);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(sdl::StripRichText(info->text), "0 Go  0 Buck  0 Shake");
}

TEST_P(NameOnTheTable, PlatesToastTheRecordsOnlineWithTheNamesAsTyped) {
    EnterTable();
    RunToPlay();
    gm->m_Mode = 1;
    gm->UserName1 = name();
    gm->UserName2 = "#" + name();
    gm->GameWin1 = 3;
    gm->GameLose1 = 2;
    gm->GameTotal1 = 1;
    host.Clear();
    gm->DnName->GetComponent<Button>()->Press();
    gm->UpName->GetComponent<Button>()->Press();
    ASSERT_EQ(host.toasts.size(), 2u);
    const Color white = Color::White();  // the desktop draws toasts in white
    EXPECT_EQ(sdl::ParseRichText(host.toasts[0].text, white), OneRun(name() + " : 3 - 2 - 1", white));
    EXPECT_EQ(sdl::ParseRichText(host.toasts[1].text, white), OneRun("#" + name() + " : 0 - 0 - 0", white));
}

TEST_P(NameOnTheTable, ABucksChatLineShowsTheNameAsTypedAndLogsIt) {
    // 1 pairs with 0 on the floor, and the deck card 2 is the third card of month 0.
    Open({{0, 4, 8, 12, 16, 20, 24, 28}, {1}, {}, {2}});
    gm->UserName1 = name();
    LogLines log;
    PlayMine(1);
    ASSERT_EQ(gm->Buck1, 1);
    const std::string line = name() + " : 1st Buck +50";
    EXPECT_EQ(Drawn(Chat()), OneRun("\n " + line, Chat().color));
    EXPECT_TRUE(log.Has("ChatMsg " + line)) << "the log gives the name as typed";
    ExpectNoEscapeSpoken();
}

TEST_P(NameOnTheTable, TheGoQuestionAndTheSettlementShowTheNameAsTyped) {
    OpenWithSevenPoints();
    gm->UserName1 = name();
    LogLines log;
    EndTurn(PLAYERTURN);
    ASSERT_NO_FATAL_FAILURE(RunTurnChange());
    auto* go = Shown<DialogControllerGo>();
    ASSERT_NE(go, nullptr);
    ASSERT_NE(go->LabelTitle, nullptr);
    EXPECT_EQ(Drawn(*go->LabelTitle), OneRun("-  Go or Stop - " + name(), go->LabelTitle->color));
    ASSERT_TRUE(Press(false));
    ASSERT_TRUE(RunUntilSettled());
    const std::string line = name() + " : " + settled.back().text;
    EXPECT_EQ(Drawn(Chat()), OneRun("\n " + line, Chat().color));
    EXPECT_TRUE(log.Has("ChatMsg " + line)) << "the log gives the name as typed";
    ExpectNoEscapeSpoken();
}

TEST_P(NameOnTheTable, OnlineTheStopCarriesTheNameAsTypedAndItsChatLineShowsItSo) {
    InstallRoomService(&room);
    OpenWithSevenPoints();
    gm->UserName1 = name();
    EndTurn(PLAYERTURN);
    gm->PutRPC();  // the peer has replayed the move
    ASSERT_NO_FATAL_FAILURE(RunTurnChange());
    ASSERT_TRUE(Press(false)) << "the local player is asked Go or Stop online too";
    ASSERT_TRUE(RunUntil([&] { return room.Last("StopRPC") != nullptr; }, 10_s));
    const KeptRoom::Call stop = *room.Last("StopRPC");
    ASSERT_EQ(stop.args.size(), 3u);
    ASSERT_TRUE(std::holds_alternative<std::string>(stop.args[0]));
    EXPECT_EQ(std::get<std::string>(stop.args[0]), name()) << "the peer gets the name as typed";
    const std::string text = std::get<std::string>(stop.args[2]);
    // The stop goes to both devices; this one shows it as the peer does.
    gm->StopRPC(name(), std::get<int>(stop.args[1]), text);
    EXPECT_EQ(Drawn(Chat()), OneRun("\n " + name() + " : " + text, Chat().color));
}

INSTANTIATE_TEST_SUITE_P(Names, NameOnTheTable, ::testing::ValuesIn(TypedNames()), ByTypedName());
