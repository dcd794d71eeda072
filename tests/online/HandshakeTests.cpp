// The start handshake from the full room to the first deal, on either side: the boards, the start
// call, the opening, the answer with the deal order and the hands exchanged, the refusal.
#include <algorithm>
#include <set>

#include "tests/online/OnlineFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

// Drives one real client against a ScriptedRoom that plays the other player, so each test is a
// scripted conversation. The helpers bring the client to a stage (in a room, at the opening, in a
// game), PeerCalls and PeerInstantiates feed it the peer's side, RunUntil lets it react, and the
// checks read what it sent, logged and stored. GameStat carries the handshake: code 0 opens, 1
// answers with a deal, -2 refuses. The parameterised suites send broken deals, odd statistics and
// wrong arguments through the same path. The player is alice with 120 points and 7 games, 4 won
// and 3 lost, and those numbers return in the texts expected from it.
struct HandshakeTest : OnlineFixture {
    void SetUp() override {
        OnlineFixture::SetUp();
        EnterOnline();
        CloudLoaded(120, 7, 4, 3);
    }
    // Finds a chat line by its start only: the newline and space before it are matched, the end is
    // not. A search for "# 1: 1 - 1 - 2" would therefore also accept a line that goes on after the
    // 2.
    bool ChatHas(const std::string& line) { return gm->ChatText().find("\n " + line) != std::string::npos; }
};

// A deal as the joiner lays it out: its hand, the master's hand, the floor, the deck.
const Deal kJoinerDeal{{0, 4, 8, 12, 16, 20, 24, 28}, {1, 5, 9, 13, 17, 21, 25, 29, 33, 37},
                       {2, 6, 10, 14, 18, 22, 26, 30, 34, 38}, {}};

// Takes its argument by value, so the shared constant deals can be passed in without being
// reordered.
std::vector<int> Sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST_F(HandshakeTest, TheJoinerStartsThroughItsBoardOnceBothBoardsExist) {
    JoinAsJoiner();
    ASSERT_TRUE(RunUntil([&] { return !room.instantiated.empty(); }, 5_s));
    EXPECT_EQ(room.instantiated, (std::vector<std::string>{"Player2"}));
    EXPECT_TRUE(log.Has("CreateMultiplayer 0"));
    // Only its own board: it waits, animating the waiting text with its own marks.
    ASSERT_TRUE(RunUntil([&] { return Ui().TeamButton->text == "- Player Waiting -"; }, 2_s));
    // Checked before the peer's board is made; afterwards a call sent too early could not be told
    // from one sent in time.
    EXPECT_EQ(room.Count("RPC_GameStart"), 0);
    room.PeerInstantiates("Player1");
    ASSERT_TRUE(RunUntil([&] { return room.Last("RPC_GameStart") != nullptr; }, 2_s));
    const ScriptedRoom::Sent& start = *room.Last("RPC_GameStart");
    EXPECT_EQ(start.target, RpcTarget::All);
    EXPECT_GE(start.view, kFirstInstantiatedView) << "through its board, not the table";
    ASSERT_TRUE(engine->FindWithTag("Player1"));
    ASSERT_TRUE(engine->FindWithTag("Player2"));
    // The start call goes to All, so it also runs on the side that sent it, and that is why the
    // line shows up in this client's own log.
    ASSERT_TRUE(RunUntil([&] { return log.Has("########Game Start"); }, 2_s));
    EXPECT_TRUE(log.Has("#### Nick alice 0"));
    EXPECT_TRUE(log.Has("#### Nick bob 0"));
    EXPECT_EQ(room.Count("GameStat"), 0) << "the opening is the master's";
    EXPECT_EQ(gm->StartGame, 0);
}

TEST_F(HandshakeTest, TheJoinersWaitForTheBoardsEndsInTheWaitingRoomWhenTheConnectionGoes) {
    JoinAsJoiner();
    ASSERT_TRUE(RunUntil([&] { return !room.instantiated.empty(); }, 5_s));
    room.Disconnect();
    ASSERT_TRUE(BackInTheWaitingRoom());
    // Gives a wait left running two more seconds in which it would send the start call, so the
    // zero below means that the wait has ended and not just that it is slow.
    engine->RunFor(2_s);
    EXPECT_EQ(room.Count("RPC_GameStart"), 0);
}

TEST_F(HandshakeTest, TheJoinerAnswersTheOpeningWithItsDealAndMovesFirst) {
    ToOpeningAsJoiner();
    // The deal has to be queued before the opening arrives, because the joiner shuffles while
    // handling that call and the answer already contains the order.
    GameManager::QueuedDeals.push_back(kJoinerDeal.Table());
    room.PeerCalls("GameStat", {0, std::string("bob"), std::string("5:2:1:1:")});
    ASSERT_TRUE(RunUntil([&] { return room.Last("GameStat") != nullptr; }, 2_s));
    const ScriptedRoom::Sent& answer = *room.Last("GameStat");
    EXPECT_EQ(answer.target, RpcTarget::Others);
    ASSERT_EQ(answer.args.size(), 3u);
    EXPECT_EQ(Int(answer.args[0]), 1);
    EXPECT_EQ(Text(answer.args[1]), "alice");
    // The answer is the own four statistics, then "+" for acceptance, then the deal order, all
    // parted by colons.
    EXPECT_EQ(Text(answer.args[2]), "120:7:4:3:+:" + kJoinerDeal.Text());
    // The opening's numbers, the points raised to 10.
    EXPECT_EQ(gm->UserName2, "bob");
    // Points below 10 are stored as 10, so the 5 in the text becomes 10 while the three counts are
    // kept as sent.
    EXPECT_EQ(gm->GamePoint2, 10);
    EXPECT_EQ(gm->GameTotal2, 2);
    EXPECT_EQ(gm->GameWin2, 1);
    EXPECT_EQ(gm->GameLose2, 1);
    // The length counts the pieces between colons: "5:2:1:1:" ends in a colon, which leaves an
    // empty fifth piece after the four numbers.
    EXPECT_TRUE(log.Has("GameStat bob len 5"));
    EXPECT_TRUE(log.Has("GameStat 0 : bobStartGame 0"));
    EXPECT_EQ(gm->CurTurn, PLAYERTURN);
    EXPECT_EQ(gm->Turn, 1);
    EXPECT_EQ(gm->m_Mode, 1);
    EXPECT_TRUE(ChatHas("# Start Game  ( h )"));
    // The chat shows wins, losses, total, while the text carries points, total, wins, losses.
    // Bob's 5:2:1:1 gives 1 - 1 - 2 and the own 120:7:4:3 gives 4 - 3 - 7.
    EXPECT_TRUE(ChatHas("# 1: 1 - 1 - 2"));
    EXPECT_TRUE(ChatHas("# 2: 4 - 3 - 7"));
    // The mode and the turn are set when the opening is handled, but the cards are laid out over
    // time; the hand is compared only after FirstStart has reached 2.
    ASSERT_TRUE(RunUntil([&] { return gm->FirstStart == 2; }, 30_s));
    EXPECT_EQ(Hand(PLAYERTURN), Sorted(kJoinerDeal.mine));
    EXPECT_EQ(gm->StartGame, 1);
    EXPECT_TRUE(ShownOnScreen(gm->Command)) << "the chat input belongs to the online game";
}

TEST_F(HandshakeTest, TheMasterOpensOnThePeersStartCall) {
    ToOpeningAsMaster();
    EXPECT_EQ(room.instantiated, (std::vector<std::string>{"Player1"}));
    const ScriptedRoom::Sent& opening = *room.Last("GameStat");
    EXPECT_EQ(opening.target, RpcTarget::Others);
    // The opening has code 0 and ends after the statistics. It has neither a sign nor a deal,
    // since the order comes from the joiner.
    EXPECT_EQ(opening.args, (std::vector<RpcArg>{0, std::string("alice"), std::string("120:7:4:3:")}));
    EXPECT_EQ(gm->StartGame, 1);
    EXPECT_TRUE(log.Has("OnConnectedToServer alice"));
    EXPECT_TRUE(ChatHas("OnConnectedToGame"));
    EXPECT_EQ(gm->m_Mode, 0) << "the game starts with the answer";
}

TEST_F(HandshakeTest, TheMasterPlaysTheJoinersDealWithTheHandsExchanged) {
    ToOpeningAsMaster();
    const std::vector<int> sent = kJoinerDeal.Table();
    room.PeerCalls("GameStat", {1, std::string("bob"), std::string("50:1:2:3:+:") + kJoinerDeal.Text()});
    ASSERT_TRUE(RunUntil([&] { return gm->m_Mode == 1; }, 2_s));
    EXPECT_EQ(gm->CurTurn, OTHERTURN);
    EXPECT_EQ(gm->GamePoint2, 50);
    EXPECT_TRUE(ChatHas("# Start Game  ( j )"));
    ASSERT_TRUE(RunUntil([&] { return gm->FirstStart == 2; }, 30_s));
    // Every position as the joiner's order with 22-26 and 36-40 exchanged for 27-31 and 41-45;
    // the own hand (22-26, 36-40) is dealt sorted.
    const std::vector<int> expected = Exchanged(sent);
    std::set<int> ownHand;
    // Collects the table positions of the own ten cards, which the loop below must treat apart
    // because sorting moves cards among them.
    for (int s = 0; s < 10; ++s) ownHand.insert(MinePosition(s));
    std::vector<int> handHere, handExpected;
    for (int p = 0; p < kDealtCards; ++p) {
        if (ownHand.count(p)) {
            handHere.push_back(gm->table[static_cast<std::size_t>(p)]);
            handExpected.push_back(expected[static_cast<std::size_t>(p)]);
        } else {
            // Outside the own hand nothing is reordered, so each position has to match exactly; a
            // wrong exchange would show here with its position.
            EXPECT_EQ(gm->table[static_cast<std::size_t>(p)], expected[static_cast<std::size_t>(p)]) << "position " << p;
        }
    }
    EXPECT_EQ(Sorted(handHere), Sorted(handExpected));
    // The own hand is the one the joiner dealt to its opponent, and the other way round.
    EXPECT_EQ(Hand(PLAYERTURN), Sorted(kJoinerDeal.theirs));
    // The opponent's hand and the floor are sorted before comparing, so only their content counts.
    // The own hand above is compared as it stands, so its ascending order is checked as well.
    EXPECT_EQ(Sorted(Hand(OTHERTURN)), Sorted(kJoinerDeal.mine));
    EXPECT_EQ(Sorted(FloorIds()), Sorted(kJoinerDeal.floor));
}

// The joiner moves first and may have laid out its deal sooner: its first card can come while the
// deal is still being laid out here. It is played once it is, as the joiner's card.
TEST_F(HandshakeTest, TheJoinersFirstCardThatComesDuringTheDealIsPlayedOnceTheDealIsLaidOut) {
    ToOpeningAsMaster();
    const int first = kJoinerDeal.mine.front();
    room.PeerCalls("GameStat", {1, std::string("bob"), std::string("50:1:2:3:+:") + kJoinerDeal.Text()});
    // Sent straight after the answer with no frame run in between, so the card is already on its
    // way before the deal can be laid out.
    room.PeerCalls("PutXyRPC", {first, 0, 0, 0});
    ASSERT_TRUE(RunUntil([&] { return room.Count("PutRPC") == 1; }, 30_s)) << "the joiner's card was played here";
    const std::vector<int> theirs = Hand(OTHERTURN);
    // The ids of the constant deal differ by owner (multiples of 4 for the joiner, one more for
    // the master), so the id gone from this hand can only be the joiner's card.
    EXPECT_EQ(std::count(theirs.begin(), theirs.end(), first), 0);
    EXPECT_EQ(Hand(PLAYERTURN), Sorted(kJoinerDeal.theirs)) << "the own hand is untouched";
    ASSERT_TRUE(RunUntil([&] { return gm->CurTurn == PLAYERTURN; }, 10_s));
}

TEST_F(HandshakeTest, AnOpeningDuringAGameIsRefusedAfterTheNewShuffle) {
    PlayingAsJoiner(kJoinerDeal);
    // The joiner's own answer from the first handshake is already among the sent calls, so the
    // test waits for the count to rise rather than for any GameStat at all.
    const int sentBefore = room.Count("GameStat");
    const Deal second{{1, 5, 9, 13, 17, 21, 25, 29}, {}, {}, {}};
    GameManager::QueuedDeals.push_back(second.Table());
    room.PeerCalls("GameStat", {0, std::string("bob"), std::string("120:7:4:3:")});
    ASSERT_TRUE(RunUntil([&] { return room.Count("GameStat") > sentBefore; }, 2_s));
    // A refusal has code -2 and ends in "-" where an acceptance has "+:" and the deal, so no card
    // order leaves this side.
    EXPECT_EQ(room.Last("GameStat")->args, (std::vector<RpcArg>{-2, std::string("alice"), std::string("120:7:4:3:-")}));
    EXPECT_EQ(gm->table, second.Table()) << "the table was initialised anew first";
    EXPECT_EQ(gm->m_Mode, 1);
}

TEST_F(HandshakeTest, TheMasterRefusedDisconnectsBackToTheWaitingRoom) {
    ToOpeningAsMaster();
    room.PeerCalls("GameStat", {-2, std::string("bob"), std::string("50:1:2:3:-")});
    ASSERT_TRUE(RunUntil([&] { return log.Has("stat disconnect"); }, 2_s));
    ASSERT_TRUE(BackInTheWaitingRoom());
    // With 120 points only the first slot can be clicked again.
    EXPECT_EQ(Clickable(), (std::vector<bool>{true, false, false, false}));
}

TEST_F(HandshakeTest, AStartCallOnABoardFromAnotherActorIsRefused) {
    JoinAsMaster();
    room.PeerJoins();
    ASSERT_TRUE(RunUntil([&] { return !room.instantiated.empty(); }, 5_s));
    int peers = room.PeerInstantiates("Player2");
    // The peer's board must exist here before the call is made on it; otherwise the call would
    // fail for want of a view and the sender would not be tested.
    ASSERT_TRUE(RunUntil([&] { return room.HasView(peers); }, 2_s));
    // The last argument is the sending actor. Actor 7 is not the one that made the board, so the
    // master must neither start nor send its opening.
    room.PeerCalls(peers, "RPC_GameStart", {}, 7);
    engine->RunFor(1_s);
    EXPECT_EQ(room.Count("GameStat"), 0);
    EXPECT_FALSE(log.Has("########Game Start"));
}

TEST_F(HandshakeTest, ABoardOfAnUnknownTemplateIsNotMade) {
    JoinAsMaster();
    room.PeerInstantiates("Dragon");
    engine->RunFor(1_s);
    // The count takes in the own board too. The test therefore stays alone in the room, where none
    // of its own has been made.
    EXPECT_EQ(engine->FindObjectsOfType<MultiplayerBoard>().size(), 0u);
}

namespace {

// One malformed card order. It is sent after the "+:" of an answer and, in a restart, as a text of
// its own.
struct BadDeal {
    const char* name;
    std::string text;
};
void PrintTo(const BadDeal& c, std::ostream* os) { *os << c.name; }

// FirstIds(3) gives "0:1:2:", and FirstIds(50) is a well-formed order of the whole deck, with each
// id from 0 to 49 once and a colon after each.
std::string FirstIds(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::to_string(i) + ":";
    return s;
}

// Each row departs from the well-formed order in one way. Rows such as "an id twice" still have 50
// entries, so a check of the count alone would let them through. For the leading zero, substr(4)
// cuts "0:1:" off, "1:" goes back in front and "00:" is added at the end: every id is there once,
// and only the spelling is wrong.
const BadDeal kBadDeals[] = {
    {"49 ids", FirstIds(49)},
    {"51 ids", FirstIds(50) + "50:"},
    {"an id twice", FirstIds(49) + "0:"},
    {"id 50", FirstIds(49) + "50:"},
    {"a letter", FirstIds(49) + "4x:"},
    {"a sign", FirstIds(49) + "-1:"},
    {"a leading zero", "1:" + FirstIds(50).substr(4) + "00:"},  // 0 written as 00
    {"no last colon", FirstIds(49) + "49"},
    {"empty", ""},
};

struct BadDealTest : HandshakeTest, ::testing::WithParamInterface<BadDeal> {};

}  // namespace

TEST_P(BadDealTest, AnAnswerWithAMalformedDealGoesBackToTheWaitingRoom) {
    ToOpeningAsMaster();
    const std::vector<int> before = gm->table;
    room.PeerCalls("GameStat", {1, std::string("bob"), "50:1:2:3:+:" + GetParam().text});
    ASSERT_TRUE(BackInTheWaitingRoom());
    // The side that receives the bad deal leaves by itself, with a single disconnect, and no game
    // is settled because none had begun.
    EXPECT_EQ(room.disconnects, 1);
    EXPECT_EQ(onlineSettled.size(), 0u);
}

TEST_P(BadDealTest, ARestartWithAMalformedDealGoesBackToTheWaitingRoom) {
    PlayingAsJoiner(kJoinerDeal);
    // A restart carries the name and the deal without statistics, and its deal is held to the same
    // rules as the one in an answer.
    room.PeerCalls("RestartRPC", {std::string("bob"), GetParam().text});
    ASSERT_TRUE(BackInTheWaitingRoom());
    EXPECT_FALSE(gm->IsInvoking("Restart")) << "no deal from it";
}

INSTANTIATE_TEST_SUITE_P(Deals, BadDealTest, ::testing::ValuesIn(kBadDeals), ByCaseName());

namespace {

// A statistics text in the order points, total, wins, losses, with the four values that must be
// stored for it.
struct StatsCase {
    const char* name;
    std::string text;
    int points, total, wins, losses;
};
void PrintTo(const StatsCase& c, std::ostream* os) { *os << c.name << " \"" << c.text << "\""; }

// Points are held between 10 and 1,000,000,000, the three counts between 0 and 1,000,000,000. The
// long row has a number too big even for 64 bits, so reading must end at the cap and not wrap
// round: 3000000000 becomes 1000000000 while the 7 beside it stays. In the last row -500 becomes
// 10 and -1 becomes 0.
const StatsCase kStats[] = {
    {"plain", "120:7:4:3:", 120, 7, 4, 3},
    {"below ten raised", "5:2:1:1:", 10, 2, 1, 1},
    {"far beyond the stored range", "99999999999999999999:12345678901:3000000000:7:", 1'000'000'000, 1'000'000'000,
     1'000'000'000, 7},
    {"negative", "-500:-1:-2:-3:", 10, 0, 0, 0},
};

struct StatsTest : HandshakeTest, ::testing::WithParamInterface<StatsCase> {};

}  // namespace

TEST_P(StatsTest, ThePeersStatisticsAreReadWithinTheStoredRanges) {
    ToOpeningAsJoiner();
    room.PeerCalls("GameStat", {0, std::string("bob"), GetParam().text});
    // The joiner's answer is the sign that the opening has been handled, so the stored numbers are
    // read after it.
    ASSERT_TRUE(RunUntil([&] { return room.Last("GameStat") != nullptr; }, 2_s));
    EXPECT_EQ(gm->GamePoint2, GetParam().points);
    EXPECT_EQ(gm->GameTotal2, GetParam().total);
    EXPECT_EQ(gm->GameWin2, GetParam().wins);
    EXPECT_EQ(gm->GameLose2, GetParam().losses);
}

INSTANTIATE_TEST_SUITE_P(Texts, StatsTest, ::testing::ValuesIn(kStats), ByCaseName());

TEST_F(HandshakeTest, AnOpeningWhoseStatisticsAreNotNumbersEndsTheHandshake) {
    ToOpeningAsJoiner();
    // A number out of range is brought into range, but a piece that is no number at all ends the
    // handshake.
    room.PeerCalls("GameStat", {0, std::string("bob"), std::string("12:x:1:1:")});
    ASSERT_TRUE(BackInTheWaitingRoom());
    EXPECT_EQ(room.Count("GameStat"), 0) << "no answer";
}

TEST_F(HandshakeTest, AnOpeningFromSomeoneButTheOpponentIsDropped) {
    ToOpeningAsJoiner();
    // The sender is judged by its actor number, here 9, against the opponent's 1; the statistics
    // are well formed, so they cannot be the reason for the drop.
    room.PeerCalls("GameStat", {0, std::string("mallory"), std::string("1:1:1:1:")}, 9);
    engine->RunFor(1_s);
    EXPECT_EQ(room.Count("GameStat"), 0);
    EXPECT_EQ(gm->m_Mode, 0);
    EXPECT_TRUE(log.Has("GameStat refused: sent by actor 9, the opponent is actor 1"));
}

TEST_F(HandshakeTest, AnOpeningSentToTheMasterIsIgnored) {
    ToOpeningAsMaster();
    room.PeerCalls("GameStat", {0, std::string("bob"), std::string("1:1:1:1:")});
    engine->RunFor(1_s);
    // The master's own opening is already counted, so 1 means that nothing was sent in reply.
    EXPECT_EQ(room.Count("GameStat"), 1) << "only the own opening";
    EXPECT_EQ(gm->m_Mode, 0);
    EXPECT_TRUE(log.Has("GameStat 0 ignored: not a call for the master"));
}

TEST_F(HandshakeTest, AnAnswerSentToTheJoinerIsIgnored) {
    ToOpeningAsJoiner();
    // The deal in this answer is well formed, so only the receiver's role can cause it to be
    // ignored.
    room.PeerCalls("GameStat", {1, std::string("bob"), "1:1:1:1:+:" + kJoinerDeal.Text()});
    engine->RunFor(1_s);
    EXPECT_EQ(gm->m_Mode, 0);
    EXPECT_TRUE(log.Has("GameStat 1 ignored: not a call for the joiner"));
}

namespace {

struct WrongArgs {
    const char* name;
    std::string method;
    std::vector<RpcArg> args;
};
void PrintTo(const WrongArgs& c, std::ostream* os) { *os << c.name; }

// Each row breaks either the number or the types of the arguments. A number where a text belongs
// must be turned down like a missing one, before the handler reads it.
const WrongArgs kWrongArgs[] = {
    {"GameStat without its texts", "GameStat", {0}},
    {"GameStat with a number for a name", "GameStat", {0, 5, std::string("1:1:1:1:")}},
    {"PutXyRPC with three numbers", "PutXyRPC", {1, 0, 0}},
    {"PutXyRPC with a text", "PutXyRPC", {std::string("1"), 0, 0, 0}},
    {"GoRPC with three numbers", "GoRPC", {2, 1, 1}},
    {"StopRPC with a number for the text", "StopRPC", {std::string("bob"), 5, 5}},
    {"ChatMsg with a number", "ChatMsg", {5}},
    {"PutRPC with an argument", "PutRPC", {1}},
};

struct WrongArgsTest : HandshakeTest, ::testing::WithParamInterface<WrongArgs> {};

}  // namespace

TEST_P(WrongArgsTest, ACallWithArgumentsOfTheWrongCountOrTypesIsDroppedWithALogLine) {
    // The calls arrive in a running game, where the handlers could change the turn, the chat or
    // the result; the values saved below would show it.
    PlayingAsJoiner(kJoinerDeal);
    const WrongArgs& c = GetParam();
    const int putTurn = gm->PutTurn, go2 = gm->Go2;
    const std::string chat = gm->ChatText();
    const std::size_t sentBefore = room.sent.size();
    room.PeerCalls(c.method, c.args);
    ASSERT_TRUE(RunUntil(
        [&] {
            return std::any_of(log.lines.begin(), log.lines.end(), [&](const std::string& l) {
                // rfind with position 0 tests for a prefix. The text after "it takes " depends on
                // the method and is left open.
                return l.rfind("Remote call " + c.method + " from actor 1 dropped: it takes ", 0) == 0;
            });
        },
        2_s));
    engine->RunFor(1_s);
    EXPECT_EQ(gm->m_Mode, 1);
    EXPECT_EQ(gm->PutTurn, putTurn);
    EXPECT_EQ(gm->Go2, go2);
    EXPECT_EQ(gm->ChatText(), chat);
    EXPECT_EQ(onlineSettled.size(), 0u);
    EXPECT_EQ(room.sent.size(), sentBefore);
}

INSTANTIATE_TEST_SUITE_P(Calls, WrongArgsTest, ::testing::ValuesIn(kWrongArgs), ByCaseName());

TEST_F(HandshakeTest, ACallWithNoHandlerIsDroppedWithALogLine) {
    ToOpeningAsJoiner();
    room.PeerCalls("SelfDestruct", {1});
    // No view was given to PeerCalls, so the call goes to view 1, and the log names the method,
    // the view and the sender.
    ASSERT_TRUE(RunUntil([&] { return log.Has("Remote call SelfDestruct on view 1 from actor 1 dropped: no such call here"); },
                         2_s));
}
