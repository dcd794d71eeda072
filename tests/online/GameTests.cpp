// An online game against the scripted peer: the relayed moves and their acknowledgement, Go and
// Stop, the end and the next deal, the chat, the peer leaving at every stage, and the calls that
// name a player they do not come from.
#include <algorithm>
#include <functional>

#include "tests/online/OnlineFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

const Deal kDeal{{0, 4, 8, 12, 16, 20, 24, 28}, {1, 5, 9, 13, 17, 21, 25, 29, 33, 37},
                 {2, 6, 10, 14, 18, 22, 26, 30, 34, 38}, {}};
// The Lights lie in the deck, for piles that score.
const Deal kLightsInTheDeck{{1, 5, 9, 13, 17, 21, 25, 29}, {2, 6, 10, 14, 18, 22, 26, 30, 34, 38},
                            {3, 7, 11, 15, 19, 23, 27, 31, 35, 39}, {}};
const std::vector<int> kLights = {0, 8, 28, 40, 44};

std::vector<int> Sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

struct OnlineGameTest : OnlineFixture {
    void SetUp() override {
        OnlineFixture::SetUp();
        EnterOnline();
        CloudLoaded(120, 7, 4, 3);
    }
    // Runs until the next deal has been laid out and play is open.
    bool RunToNextDeal() {
        const int before = deals;
        return RunUntil([&] { return deals > before && gm->FirstStart == 2; }, 30_s);
    }
    std::string ShownChat() const {
        TextLabel* t = gm->ChatObject->GetComponent<TextLabel>();
        return t->text;
    }
    // The own turn ended with five Lights in the pile: the Go-or-Stop question is up.
    void ToOwnGoOrStop(int goBefore = 0) {
        PlayingAsJoiner(kLightsInTheDeck);
        Place(PLAYERTURN, 0, kLights);
        gm->Go1 = goBefore;
        EndTurn(PLAYERTURN);
        // The move's acknowledgement, as the peer sends it once it has replayed the move.
        room.PeerCalls("PutRPC", {});
        ASSERT_TRUE(RunUntil([&] { return Shown<DialogControllerGo>() != nullptr; }, 10_s));
    }
};

}  // namespace

TEST_F(OnlineGameTest, TheOwnMoveGoesOutAndTheTurnPassesOnThePeersAcknowledgement) {
    PlayingAsJoiner(kDeal);
    ASSERT_EQ(gm->CurTurn, PLAYERTURN);
    Tap(1);
    ASSERT_TRUE(RunUntil([&] { return room.Last("PutXyRPC") != nullptr; }, 10_s));
    EXPECT_EQ(room.Last("PutXyRPC")->args, (std::vector<RpcArg>{1, 0, 0, 0}));
    EXPECT_EQ(room.Last("PutXyRPC")->target, RpcTarget::Others);
    EXPECT_TRUE(log.Has(" PutXy 1"));
    EXPECT_TRUE(log.Has(" SendPutXyRPC "));
    EXPECT_EQ(gm->PutTurn, 1);
    engine->RunFor(3_s);
    EXPECT_EQ(gm->CurTurn, PLAYERTURN) << "the turn waits for the acknowledgement";
    room.PeerCalls("PutRPC", {});
    ASSERT_TRUE(RunUntil([&] { return gm->CurTurn == OTHERTURN; }, 5_s));
    EXPECT_EQ(gm->PutTurn, 0);
}

TEST_F(OnlineGameTest, AnAcknowledgementFromSomeoneElseDoesNotPassTheTurn) {
    PlayingAsJoiner(kDeal);
    Tap(1);
    ASSERT_TRUE(RunUntil([&] { return room.Last("PutXyRPC") != nullptr; }, 10_s));
    room.PeerCalls("PutRPC", {}, 2);  // this device's own actor
    room.PeerCalls("PutRPC", {}, 5);
    engine->RunFor(3_s);
    EXPECT_EQ(gm->CurTurn, PLAYERTURN);
    EXPECT_EQ(gm->PutTurn, 1);
}

TEST_F(OnlineGameTest, ThePeersMoveIsReplayedAndAcknowledged) {
    PlayingAsJoiner(kDeal);
    Tap(1);
    ASSERT_TRUE(RunUntil([&] { return room.Last("PutXyRPC") != nullptr; }, 10_s));
    room.PeerCalls("PutRPC", {});
    ASSERT_TRUE(RunUntil([&] { return gm->CurTurn == OTHERTURN; }, 5_s));
    const int acks = room.Count("PutRPC");
    room.PeerCalls("PutXyRPC", {6, 0, 0, 0});
    ASSERT_TRUE(RunUntil([&] { return room.Count("PutRPC") > acks; }, 10_s));
    EXPECT_TRUE(log.Has(" PutXyRPC 6 go 0 kj 0 select0"));
    EXPECT_EQ(room.Last("PutRPC")->target, RpcTarget::Others);
    const std::vector<int> theirs = Hand(OTHERTURN);
    EXPECT_EQ(std::count(theirs.begin(), theirs.end(), 6), 0) << "card 6 has left the opponent's hand";
    ASSERT_TRUE(RunUntil([&] { return gm->CurTurn == PLAYERTURN; }, 10_s));
}

namespace {

struct GoCase {
    const char* name;
    int goBefore;
    bool go;
    std::vector<RpcArg> sent;
};
void PrintTo(const GoCase& c, std::ostream* os) { *os << c.name; }

const GoCase kGoCases[] = {
    {"a first Go", 0, true, {2, 1}},
    {"a third Go", 2, true, {2, 3}},
    {"a Stop without a Go", 0, false, {3, 0}},
    {"a Stop after two Go", 2, false, {3, -2}},
};

struct GoTest : OnlineGameTest, ::testing::WithParamInterface<GoCase> {};

}  // namespace

TEST_P(GoTest, TheOwnDecisionGoesToThePeer) {
    const GoCase& c = GetParam();
    ToOwnGoOrStop(c.goBefore);
    ASSERT_TRUE(Press(c.go));
    ASSERT_TRUE(RunUntil([&] { return room.Last("GoRPC") != nullptr; }, 5_s));
    EXPECT_EQ(room.Last("GoRPC")->args, c.sent);
    EXPECT_EQ(room.Last("GoRPC")->target, RpcTarget::Others);
    if (c.go) {
        ASSERT_TRUE(RunUntil([&] { return gm->CurTurn == OTHERTURN; }, 5_s));
        EXPECT_EQ(room.Count("StopRPC"), 0);
    } else {
        ASSERT_TRUE(RunUntil([&] { return room.Last("StopRPC") != nullptr; }, 5_s));
        const ScriptedRoom::Sent& stop = *room.Last("StopRPC");
        EXPECT_EQ(stop.target, RpcTarget::All);
        ASSERT_EQ(stop.args.size(), 3u);
        EXPECT_EQ(Text(stop.args[0]), gm->UserName1);
        EXPECT_GE(Int(stop.args[1]), 15);
    }
}

INSTANTIATE_TEST_SUITE_P(Decisions, GoTest, ::testing::ValuesIn(kGoCases), ByCaseName());

TEST_F(OnlineGameTest, TheOwnStopSettlesThenDealsTheNextGameFromTheSentOrder) {
    ToOwnGoOrStop();
    const Deal next{{3, 7, 11, 15, 19, 23, 27, 31}, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36}, {}, {}};
    GameManager::QueuedDeals.push_back(next.Table());
    const int pointsBefore = gm->GamePoint1;
    ASSERT_TRUE(Press(false));
    // The Stop comes back from the room and settles, then the next order goes to everyone.
    ASSERT_TRUE(RunUntil([&] { return room.Last("RestartRPC") != nullptr; }, 5_s));
    ASSERT_EQ(onlineSettled.size(), 1u);
    EXPECT_EQ(onlineSettled[0].side, PLAYERTURN);
    EXPECT_GT(gm->GamePoint1, pointsBefore);
    EXPECT_EQ(gm->GameWin1, 5);
    const ScriptedRoom::Sent& restart = *room.Last("RestartRPC");
    EXPECT_EQ(restart.target, RpcTarget::All);
    EXPECT_EQ(restart.args, (std::vector<RpcArg>{gm->UserName1, next.Text()}));
    // Its own copy deals it, the own side first, after the cards are gathered.
    ASSERT_TRUE(RunUntil([&] { return gm->IsInvoking("Restart"); }, 2_s));
    ASSERT_TRUE(RunToNextDeal());
    EXPECT_EQ(gm->CurTurn, PLAYERTURN);
    EXPECT_EQ(Hand(PLAYERTURN), Sorted(next.mine));
    EXPECT_EQ(Sorted(FloorIds()), Sorted(next.floor));
}

TEST_F(OnlineGameTest, ThePeersStopAndRestartDealTheNextGameWithTheHandsExchanged) {
    PlayingAsJoiner(kDeal);
    room.PeerCalls("StopRPC", {std::string("bob"), 7, std::string(" GPoint = 7")});
    ASSERT_TRUE(RunUntil([&] { return onlineSettled.size() == 1; }, 5_s));
    EXPECT_EQ(onlineSettled[0].side, OTHERTURN);
    EXPECT_EQ(onlineSettled[0].paid, 7);
    EXPECT_TRUE(log.Has("StopRPC "));
    EXPECT_EQ(room.Count("RestartRPC"), 0) << "the next order is the peer's to send";
    EXPECT_EQ(gm->GameLose1, 4);
    // The peer's order as the peer sees it: its own hand at the local places.
    const Deal peers{{3, 7, 11, 15, 19, 23, 27, 31}, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36},
                     {1, 5, 9, 13, 17, 21, 25, 29, 33, 37}, {}};
    room.PeerCalls("RestartRPC", {std::string("bob"), peers.Text()});
    ASSERT_TRUE(RunUntil([&] { return gm->IsInvoking("Restart"); }, 2_s));
    EXPECT_EQ(gm->CurTurn, OTHERTURN);
    // The cards are gathered three seconds later (on the virtual clock).
    engine->RunFor(2.9_s);
    EXPECT_TRUE(gm->IsInvoking("Restart"));
    ASSERT_TRUE(RunUntil([&] { return !gm->IsInvoking("Restart"); }, 0.2_s));
    ASSERT_TRUE(RunToNextDeal());
    EXPECT_EQ(gm->CurTurn, OTHERTURN);
    EXPECT_EQ(Hand(PLAYERTURN), Sorted(peers.theirs));
    EXPECT_EQ(Sorted(Hand(OTHERTURN)), Sorted(peers.mine));
}

TEST_F(OnlineGameTest, ThePeersGoIsRecordedAndItsStopWithoutGoAnnouncesNothing) {
    PlayingAsJoiner(kDeal);
    room.PeerCalls("GoRPC", {2, 1});
    ASSERT_TRUE(RunUntil([&] { return gm->Go2 == 1; }, 2_s));
    EXPECT_TRUE(Toasted("1 Go", 1000, -250));
    const std::size_t toasts = host.toasts.size();
    gm->Go2 = 0;
    room.PeerCalls("GoRPC", {3, 0});
    engine->RunFor(1_s);
    EXPECT_EQ(gm->Go2, 0);
    EXPECT_EQ(host.toasts.size(), toasts);
}

// ---------------------------------------------------------------- who may end or deal

TEST_F(OnlineGameTest, AStopFromThePeerNamingThisPlayerIsRefused) {
    PlayingAsJoiner(kDeal);
    room.PeerCalls("StopRPC", {gm->UserName1, 9, std::string(" GPoint = 9")});
    room.PeerCalls("RestartRPC", {gm->UserName1, kDeal.Text()});
    engine->RunFor(2_s);
    EXPECT_EQ(onlineSettled.size(), 0u);
    EXPECT_EQ(room.Count("RestartRPC"), 0);
    EXPECT_FALSE(gm->IsInvoking("Restart"));
    EXPECT_EQ(gm->m_Mode, 1);
    EXPECT_EQ(log.Count("StopRPC refused: it names '#Player' and came from actor 1 (this device is actor 2, the "
                        "opponent actor 1)"),
              1);
}

TEST_F(OnlineGameTest, AStopOrRestartFromAnotherActorIsRefused) {
    PlayingAsJoiner(kDeal);
    room.PeerCalls("StopRPC", {std::string("bob"), 9, std::string("x")}, 3);
    room.PeerCalls("RestartRPC", {std::string("bob"), kDeal.Text()}, 3);
    engine->RunFor(2_s);
    EXPECT_EQ(onlineSettled.size(), 0u);
    EXPECT_FALSE(gm->IsInvoking("Restart"));
    EXPECT_TRUE(log.Has("RestartRPC refused: it names 'bob' and came from actor 3 (this device is actor 2, the opponent "
                        "actor 1)"));
}

TEST_F(OnlineGameTest, WithOneNameForBothPlayersTheSenderDecidesWhoStopped) {
    ToOpeningAsJoiner();
    GameManager::QueuedDeals.push_back(kDeal.Table());
    room.PeerCalls("GameStat", {0, gm->UserName1, std::string("120:7:4:3:")});
    ASSERT_TRUE(RunUntil([&] { return gm->FirstStart == 2; }, 30_s));
    ASSERT_EQ(gm->UserName2, gm->UserName1);
    const int peerPoints = gm->GamePoint2;
    room.PeerCalls("StopRPC", {gm->UserName1, 7, std::string(" GPoint = 7")});
    ASSERT_TRUE(RunUntil([&] { return onlineSettled.size() == 1; }, 5_s));
    EXPECT_EQ(onlineSettled[0].side, OTHERTURN) << "the opponent's Stop, though it carries this player's name";
    EXPECT_EQ(gm->GamePoint2, peerPoints + 7);
    EXPECT_EQ(room.Count("RestartRPC"), 0);
    // And the peer's next order is dealt as the peer's.
    room.PeerCalls("RestartRPC", {gm->UserName1, kDeal.Text()});
    ASSERT_TRUE(RunUntil([&] { return gm->IsInvoking("Restart"); }, 2_s));
    EXPECT_EQ(gm->CurTurn, OTHERTURN);
}

// ---------------------------------------------------------------- chat

TEST_F(OnlineGameTest, AChatLineGoesToEveryoneAndAnEmptyOneClearsTheLog) {
    PlayingAsJoiner(kDeal);
    InputField* input = gm->Command->GetComponent<InputField>();
    input->Submit("hello");
    ASSERT_NE(room.Last("ChatMsg"), nullptr);
    EXPECT_EQ(room.Last("ChatMsg")->args, (std::vector<RpcArg>{std::string("alice\n>hello")}));
    EXPECT_EQ(room.Last("ChatMsg")->target, RpcTarget::AllBuffered);
    EXPECT_EQ(input->text, "");
    EXPECT_TRUE(log.Has("OnCommand 1"));
    ASSERT_TRUE(RunUntil([&] { return log.Has("ChatMsg alice\n>hello"); }, 2_s));
    EXPECT_NE(UndoPlainText(ShownChat()).find("\n alice\n>hello"), std::string::npos);
    const int sent = room.Count("ChatMsg");
    input->Submit("");
    EXPECT_EQ(ShownChat(), "");
    EXPECT_EQ(gm->ChatText(), "");
    EXPECT_EQ(room.Count("ChatMsg"), sent) << "an empty line is not sent";
}

TEST_F(OnlineGameTest, ThePeersChatAndScoreTextAreShownAsTypedNotAsMarkup) {
    PlayingAsJoiner(kDeal);
    room.PeerCalls("ChatMsg", {std::string("bob\n><color=red>red</color>")});
    ASSERT_TRUE(RunUntil([&] { return log.Has("ChatMsg bob\n><color=red>red</color>"); }, 2_s));
    EXPECT_NE(ShownChat().find(PlainText("bob\n><color=red>red</color>")), std::string::npos);
    room.PeerCalls("StopRPC", {std::string("bob"), 7, std::string("<size=200>7</size>")});
    ASSERT_TRUE(RunUntil([&] { return onlineSettled.size() == 1; }, 5_s));
    EXPECT_EQ(ShownChat(), "\n " + PlainText("bob") + " : " + PlainText("<size=200>7</size>"));
}

TEST_F(OnlineGameTest, OutsideAnOnlineGameTheChatStaysOnThisDevice) {
    gm->Command->SetActive(true);
    gm->Command->GetComponent<InputField>()->Submit("note");
    EXPECT_EQ(room.Count("ChatMsg"), 0);
    EXPECT_TRUE(log.Has("OnCommand 0"));
    EXPECT_EQ(UndoPlainText(gm->ChatText()), "\n note");
    gm->ChatMsgRPC("kept");
    EXPECT_EQ(UndoPlainText(gm->ChatText()), "\n note\n kept");
}

// ---------------------------------------------------------------- the peer leaving

// (The stages are reached through the fixture's helpers, which the cases call.)
struct PeerLeavingTest : OnlineGameTest, ::testing::WithParamInterface<int> {
    void Reach(int stage) {
        switch (stage) {
            case 0:  // the handshake: both boards, the start call gone out, no opening yet
                ToOpeningAsJoiner();
                break;
            case 1:  // mid-move: the own move sent, its acknowledgement awaited
                PlayingAsJoiner(kDeal);
                Tap(1);
                ASSERT_TRUE(RunUntil([&] { return room.Last("PutXyRPC") != nullptr; }, 10_s));
                break;
            case 2:  // the peer deciding Go or Stop
                PlayingAsJoiner(kLightsInTheDeck);
                Place(OTHERTURN, 0, kLights);
                EndTurn(OTHERTURN);
                ASSERT_TRUE(RunUntil([&] { return gm->QuestionOnScreen().has_value(); }, 10_s));
                break;
            case 3:  // the peer's Stop settled, its next order not yet here
                PlayingAsJoiner(kDeal);
                room.PeerCalls("StopRPC", {std::string("bob"), 7, std::string(" GPoint = 7")});
                ASSERT_TRUE(RunUntil([&] { return onlineSettled.size() == 1; }, 5_s));
                break;
        }
    }
};

TEST_P(PeerLeavingTest, TheTableGoesBackToTheWaitingRoom) {
    Reach(GetParam());
    if (HasFatalFailure()) return;
    const bool inGame = gm->m_Mode == 1;
    room.PeerLeaves();
    ASSERT_TRUE(RunUntil([&] { return log.Has("OnPlayerLeftRoom #1 'bob' (master)"); }, 2_s));
    if (inGame) {
        EXPECT_TRUE(log.Has("ChatMsg #out: bob"));
        EXPECT_EQ(gm->UserName2, "#bob");
        EXPECT_EQ(gm->StartGame, 0);
    }
    ASSERT_TRUE(BackInTheWaitingRoom());
    // The new table stays in the waiting room: no deal, no move, no message.
    const std::size_t sent = room.sent.size();
    engine->RunFor(10_s);
    EXPECT_EQ(gm->m_Mode, 0);
    EXPECT_EQ(gm->GameStatus, 0);
    EXPECT_EQ(room.sent.size(), sent);
    CloudLoaded(120);
    EXPECT_EQ(Clickable(), (std::vector<bool>{true, false, false, false}));
}

std::string StageName(const ::testing::TestParamInfo<int>& info) {
    static const char* kNames[] = {"DuringTheHandshake", "MidMove", "WhileThePeerDecidesGoOrStop", "AfterItsStop"};
    return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Stages, PeerLeavingTest, ::testing::Values(0, 1, 2, 3), StageName);

// The peer's last card takes it to five: it stops on its own device without a question, and its
// Stop comes as a message. Until then this side must not take the turn and play a card the peer
// would never see.
TEST_F(OnlineGameTest, AfterThePeersLastCardTheTurnWaitsForItsStop) {
    PlayingAsJoiner(kLightsInTheDeck);
    KeepOnly(OTHERTURN, {});
    Place(OTHERTURN, 0, kLights);
    const int before = settles;
    EndTurn(OTHERTURN);
    engine->RunFor(3_s);
    EXPECT_EQ(gm->CurTurn, OTHERTURN) << "the turn passed before the peer's decision came";
    EXPECT_EQ(settles, before);
    room.PeerCalls("GoRPC", {3, 0});
    engine->RunFor(1_s);
    EXPECT_EQ(gm->CurTurn, OTHERTURN) << "a Stop: the turn does not pass";
    // The peer settles on its device and says so.
    room.PeerCalls("StopRPC", {std::string("bob"), 5, std::string(" GPoint = 5")});
    ASSERT_TRUE(RunUntil([&] { return onlineSettled.size() == 1; }, 5_s));
    EXPECT_EQ(onlineSettled[0].side, OTHERTURN);
}

// On a fast connection the peer's Stop, and its next deal behind it, can come in one go while this
// side's turn change is still taking in that last move. The game is settled once, when this side
// has scored the move, and the next deal waits for it; the peer leaving afterwards settles nothing.
TEST_F(OnlineGameTest, APeersStopThatComesBeforeTheTurnChangeIsOverSettlesOnce) {
    PlayingAsJoiner(kLightsInTheDeck);
    KeepOnly(OTHERTURN, {});
    Place(OTHERTURN, 0, {0, 8, 28, 40});
    // The fifth Light is still on its way into the pile when the messages come.
    gm->MoveTo(*CardById(44), gm->PileRow(OTHERTURN, 0), Motion::Over(1_s));
    EndTurn(OTHERTURN);
    const Deal peers{{3, 7, 11, 15, 19, 23, 27, 31}, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36},
                     {1, 5, 9, 13, 17, 21, 25, 29, 33, 37}, {}};
    room.PeerCalls("GoRPC", {3, 0});
    room.PeerCalls("StopRPC", {std::string("bob"), 15, std::string(" GPoint = 15")});
    room.PeerCalls("RestartRPC", {std::string("bob"), peers.Text()});
    told.clear();
    ASSERT_TRUE(RunToNextDeal());
    EXPECT_EQ(told, (std::vector<std::string>{"score 1", "settle", "deal"}))
        << "the move is scored, then the game settled, then the next one dealt";
    ASSERT_EQ(onlineSettled.size(), 1u);
    EXPECT_EQ(onlineSettled[0].side, OTHERTURN);
    EXPECT_EQ(onlineSettled[0].amount, 15);
    EXPECT_EQ(gm->CurTurn, OTHERTURN) << "the peer deals and moves first";
    room.PeerLeaves();
    ASSERT_TRUE(BackInTheWaitingRoom());
    EXPECT_EQ(onlineSettled.size(), 1u) << "the game was settled again when the peer left";
}

// The peer's turn begins on its device as soon as it has replayed this side's move, while this
// side is still scoring that move: its next card (a bonus card it plays at once, say) can come
// with the acknowledgement. It is played here once the turn has passed, as the peer's card: a
// bonus card into the peer's pile with a Skin taken from this side, the card after it from the
// peer's hand, and nothing of the local hand played meanwhile.
namespace {
struct EarlyMove {
    const char* name;
    std::vector<int> cards;  // what the peer plays, in order, sent with the acknowledgement
};
void PrintTo(const EarlyMove& c, std::ostream* os) { *os << c.name; }
const EarlyMove kEarlyMoves[] = {
    {"a plain card", {6}},
    {"a bonus card and the card after it", {48, 6}},
};
struct EarlyMoveTest : OnlineGameTest, ::testing::WithParamInterface<EarlyMove> {};
}  // namespace

TEST_P(EarlyMoveTest, ThePeersMoveThatComesWithTheAcknowledgementWaitsForTheTurn) {
    const EarlyMove& c = GetParam();
    const Deal deal{{0, 4, 8, 12, 16, 20, 24, 28}, {1, 5, 9, 13, 17, 21, 25, 29, 33, 37},
                    {2, 6, 10, 14, 18, 22, 26, 30, 34, 48}, {}};
    PlayingAsJoiner(deal);
    Place(PLAYERTURN, 3, {35, 39});  // Skins of this side, for a bonus card to take one
    Tap(1);
    ASSERT_TRUE(RunUntil([&] { return room.Last("PutXyRPC") != nullptr; }, 10_s));
    // A captured card still on its way into this side's pile holds this side's turn change a while.
    gm->MoveTo(*CardById(43), gm->PileRow(PLAYERTURN, 3), Motion::Over(3_s));
    const std::vector<int> mineBefore = Hand(PLAYERTURN);
    const std::size_t skinsBefore = Row(PLAYERTURN, 3).size();
    room.PeerCalls("PutRPC", {});
    for (int id : c.cards) room.PeerCalls("PutXyRPC", {id, 0, 0, 0});
    ASSERT_TRUE(RunUntil([&] { return room.Count("PutRPC") == 1; }, 10_s)) << "the peer's move was acknowledged";
    ASSERT_TRUE(RunUntil([&] { return gm->CurTurn == PLAYERTURN && gm->FirstStart == 2; }, 10_s));
    EXPECT_EQ(Hand(PLAYERTURN), mineBefore) << "nothing of the local hand was played meanwhile";
    const std::vector<int> theirs = Hand(OTHERTURN);
    for (int id : c.cards) EXPECT_EQ(std::count(theirs.begin(), theirs.end(), id), 0) << id << " left the peer's hand";
    for (int row = 0; row < 4; ++row)
        for (int id : Row(PLAYERTURN, row))
            EXPECT_EQ(std::count(c.cards.begin(), c.cards.end(), id), 0) << "the peer's card " << id << " is in this side's pile";
    if (c.cards.front() == 48) {
        EXPECT_EQ(Row(PLAYERTURN, 3).size(), skinsBefore - 1) << "the peer's bonus card takes a Skin from this side";
        EXPECT_EQ(CardById(48)->Holder(), gm->PileRow(OTHERTURN, 3));
    }
    for (int i = 0; i < 10; ++i)
        if (Card* card = gm->CardIn(gm->HandSlot(OTHERTURN, i))) {
            EXPECT_FALSE(card->isCanTouch) << card->Index;
        }
}

INSTANTIATE_TEST_SUITE_P(Moves, EarlyMoveTest, ::testing::ValuesIn(kEarlyMoves), ByCaseName());

// The peer that has won deals the next game and moves first: its Stop, its deal and its first card
// of that deal can come in one go. The card is played once the last game has been gathered and
// the new deal laid out here.
TEST_F(OnlineGameTest, ThePeersFirstCardOfTheNextDealWaitsForTheDeal) {
    PlayingAsJoiner(kDeal);
    // The next deal as the peer sent it: its own hand first, which is the opponent's here.
    const Deal peers{{3, 7, 11, 15, 19, 23, 27, 31}, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36},
                     {1, 5, 9, 13, 17, 21, 25, 29, 33, 37}, {}};
    const int first = peers.mine[1];
    const int dealsBefore = deals;
    room.PeerCalls("StopRPC", {std::string("bob"), 7, std::string(" GPoint = 7")});
    room.PeerCalls("RestartRPC", {std::string("bob"), peers.Text()});
    room.PeerCalls("PutXyRPC", {first, 0, 0, 0});
    ASSERT_TRUE(RunUntil([&] { return room.Count("PutRPC") == 1; }, 30_s)) << "the peer's first card was played";
    EXPECT_EQ(deals, dealsBefore + 1);
    const std::vector<int> theirs = Hand(OTHERTURN);
    EXPECT_EQ(theirs.size(), 9u);
    EXPECT_EQ(std::count(theirs.begin(), theirs.end(), first), 0);
    ASSERT_TRUE(RunUntil([&] { return gm->CurTurn == PLAYERTURN; }, 10_s));
    EXPECT_EQ(Hand(PLAYERTURN), Sorted(peers.theirs)) << "the own hand is untouched";
}
