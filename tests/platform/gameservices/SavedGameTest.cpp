// Saved games on a real database file: open, read, commit, listing, deletion, the
// selection screen hook and the conflict between two writers.
#include "tests/platform/gameservices/GameServicesTestSupport.h"
#include "tests/services/CaseText.h"

namespace pelmora::testing {
namespace {

using namespace std::chrono_literals;

// Exercises saved games through a real database file, from a single player up to two writers. The
// basic fixture signs in player1, and the tests pass metadata along: opening a name gives metadata
// for reading and committing, and a commit returns newer metadata that can be used in turn. The
// selection tests add three stored games and a scripted responder, whose answer reaches the
// callback through Poll. The conflict tests put several services objects on one file, where the
// outcome depends on whether both writers opened before either committed.
class SavedGameTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(s.SignIn("player1")); }

    // Opens name and commits text with the given played time; returns the new metadata.
    SavedGameMetadata Save(const std::string& name, const std::string& text, std::chrono::milliseconds played = 1s) {
        auto [st, meta] = s.Open(name);
        // EXPECT is used here because the ASSERT macros need a function that returns void.
        EXPECT_EQ(st, SavedGameStatus::Success);
        auto [cst, out] = s.Commit(meta, {played, "desc " + text, std::nullopt}, Bytes(text));
        EXPECT_EQ(cst, SavedGameStatus::Success);
        return out;
    }

    // Keeps the order of the listing, which is newest first, so comparing with a vector checks the
    // order as well as the names.
    std::vector<std::string> ListedNames() {
        auto [st, games] = s.List();
        EXPECT_EQ(st, SavedGameStatus::Success);
        std::vector<std::string> names;
        for (const auto& g : games) names.push_back(g.fileName);
        return names;
    }

    TempDir dir;
    // Declared after dir because it takes its path from it; members are destroyed in reverse, so
    // the services object goes before the folder object.
    Services s{dir.Path() / "gs.sqlite"};
};

TEST_F(SavedGameTest, OpenCreatesAnEmptySavedGameOnce) {
    auto [st, meta] = s.Open("ScoreData");
    ASSERT_EQ(st, SavedGameStatus::Success);
    EXPECT_EQ(meta.fileName, "ScoreData");
    EXPECT_TRUE(meta.isOpen);
    EXPECT_EQ(meta.description, "");
    EXPECT_EQ(meta.coverImageUrl, "");
    EXPECT_EQ(meta.totalPlayedTime, 0ms);
    EXPECT_EQ(meta.ownerId, s.gs.LocalUser()->id);

    auto [rst, data] = s.Read(meta);
    EXPECT_EQ(rst, SavedGameStatus::Success);
    EXPECT_TRUE(data.empty());

    auto [st2, again] = s.Open("ScoreData");
    ASSERT_EQ(st2, SavedGameStatus::Success);
    EXPECT_EQ(again.version, meta.version) << "a second open must not create another";
    EXPECT_EQ(ListedNames(), std::vector<std::string>{"ScoreData"});
}

TEST_F(SavedGameTest, CommitStoresDataMetadataAndCover) {
    auto [st, meta] = s.Open("ScoreData");
    ASSERT_EQ(st, SavedGameStatus::Success);
    const auto png = TinyPng(1);
    auto [cst, written] =
        s.Commit(meta, {754321ms, "Saved Game at 2024-05-01 10:00:00", png}, Bytes("player1,12,7,5,340"));
    ASSERT_EQ(cst, SavedGameStatus::Success);
    EXPECT_TRUE(written.isOpen);
    EXPECT_GT(written.version, meta.version);
    EXPECT_EQ(written.description, "Saved Game at 2024-05-01 10:00:00");
    EXPECT_EQ(written.totalPlayedTime, 754321ms);
    EXPECT_FALSE(written.coverImageUrl.empty());
    EXPECT_GE(written.lastModified, meta.lastModified);

    EXPECT_EQ(s.Read(written).second, Bytes("player1,12,7,5,340"));
    EXPECT_EQ(s.Cover(written).second, png);

    // The returned metadata can commit again; no cover given keeps the stored one.
    auto [cst2, second] = s.Commit(written, {800000ms, "again", std::nullopt}, Bytes("player1,13,8,5,360"));
    ASSERT_EQ(cst2, SavedGameStatus::Success);
    EXPECT_EQ(s.Cover(second).second, png);
    // An empty cover removes it.
    auto [cst3, third] = s.Commit(second, {800001ms, "no cover", std::vector<std::uint8_t>{}}, Bytes("x"));
    ASSERT_EQ(cst3, SavedGameStatus::Success);
    EXPECT_EQ(third.coverImageUrl, "");
    EXPECT_TRUE(s.Cover(third).second.empty());
}

TEST_F(SavedGameTest, CommittedGameSurvivesReopeningTheDatabase) {
    Save("ScoreData", "player1,1,2,3,400", 42s);
    Services later(dir.Path() / "gs.sqlite");
    // No name is given: SetUp signed in player1 on this file, and that player is remembered for
    // the next object.
    ASSERT_TRUE(later.SignIn());
    auto [st, meta] = later.Open("ScoreData");
    ASSERT_EQ(st, SavedGameStatus::Success);
    EXPECT_EQ(meta.totalPlayedTime, 42s);
    EXPECT_EQ(meta.description, "desc player1,1,2,3,400");
    EXPECT_EQ(later.Read(meta).second, Bytes("player1,1,2,3,400"));
}

// Names each case in the test output. GoogleTest needs these labels to be unique within a suite
// and made of letters and digits.
auto Label = [](const auto& p) { return std::string(p.param.label); };

struct BadNameCase {
    const char* label;
    std::string name;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type; without it a failing case prints as raw bytes.
void PrintTo(const BadNameCase& c, std::ostream* os) { *os << "{saved game name " << casetext::Quote(c.name) << "}"; }

class BadSavedGameName : public SavedGameTest, public ::testing::WithParamInterface<BadNameCase> {};

TEST_P(BadSavedGameName, IsRefusedWithBadInput) {
    EXPECT_EQ(s.Open(GetParam().name).first, SavedGameStatus::BadInputError);
    // Open creates a missing game, so an empty list shows that the name was refused without a
    // record being left behind.
    EXPECT_TRUE(ListedNames().empty()) << "nothing was created";
}

INSTANTIATE_TEST_SUITE_P(GameServices, BadSavedGameName,
                         ::testing::Values(BadNameCase{"Empty", ""},
                                           BadNameCase{"TooLong", std::string(SqliteGameServices::kMaxIdBytes + 1, 'n')},
                                           BadNameCase{"LineBreak", "line\nbreak"}, BadNameCase{"NotUtf8", "\xff"}),
                         Label);

struct BadCommitCase {
    const char* label;
    SavedGameUpdate update;
    std::size_t dataBytes;
};

void PrintTo(const BadCommitCase& c, std::ostream* os) {
    *os << "{played " << c.update.playedTime.count() << " ms, description of " << c.update.description.size()
        << " bytes, cover "
        << (c.update.coverPng ? std::to_string(c.update.coverPng->size()) + " bytes" : std::string("kept"))
        << ", data of " << c.dataBytes << " bytes}";
}

// Growing the tiny PNG keeps its real beginning and appends zero bytes, so the oversized cover
// still starts like a PNG and the case is about its size.
std::vector<std::uint8_t> PngOfBytes(std::size_t size) {
    auto png = TinyPng(0);
    png.resize(size);
    return png;
}

class BadCommit : public SavedGameTest, public ::testing::WithParamInterface<BadCommitCase> {};

// The game is opened first, so the metadata is valid and the stored data is empty. The refusal
// then comes from the update or the data, and a later read must still find nothing.
TEST_P(BadCommit, IsRefusedWithBadInputAndStoresNothing) {
    auto [st, meta] = s.Open("ScoreData");
    ASSERT_EQ(st, SavedGameStatus::Success);
    EXPECT_EQ(s.Commit(meta, GetParam().update, std::vector<std::uint8_t>(GetParam().dataBytes, 'x')).first,
              SavedGameStatus::BadInputError);
    EXPECT_TRUE(s.Read(meta).second.empty()) << "the refused commit was stored";
}

// Each case breaks one rule and keeps the other values ordinary; the three size cases go one byte
// past their limit. The GIF text is short, so it is refused for its format.
INSTANTIATE_TEST_SUITE_P(
    GameServices, BadCommit,
    ::testing::Values(
        BadCommitCase{"NegativePlayedTime", {-1ms, "d", std::nullopt}, 1},
        BadCommitCase{"DescriptionTooLong",
                      {1ms, std::string(SqliteGameServices::kMaxDescriptionBytes + 1, 'd'), std::nullopt}, 1},
        BadCommitCase{"CoverIsNotAPng", {1ms, "d", Bytes("GIF89a....")}, 1},
        BadCommitCase{"CoverTooLarge", {1ms, "d", PngOfBytes(SqliteGameServices::kMaxCoverBytes + 1)}, 1},
        BadCommitCase{"DataTooLarge", {1ms, "d", std::nullopt}, SqliteGameServices::kMaxDataBytes + 1}),
    Label);

TEST_F(SavedGameTest, ListedMetadataMustBeOpenedBeforeReadingOrCommitting) {
    auto [st, meta] = s.Open("ScoreData");
    ASSERT_EQ(st, SavedGameStatus::Success);
    auto [lst, games] = s.List();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_FALSE(games[0].isOpen);
    // The metadata has the right owner and a live session; it lacks only the open state, so the
    // status is BadInputError and not NotAuthorized.
    EXPECT_EQ(s.Read(games[0]).first, SavedGameStatus::BadInputError);
    EXPECT_EQ(s.Commit(games[0], {1ms, "d", std::nullopt}, Bytes("x")).first, SavedGameStatus::BadInputError);
    EXPECT_TRUE(s.Read(meta).second.empty()) << "the refused commit was stored";
}

TEST_F(SavedGameTest, ListingIsNewestFirstAndDeleteRemoves) {
    Save("a", "1");
    Save("b", "2");
    Save("c", "3");
    Save("a", "4");  // a is now the newest
    // The first three saves alone would list c, b, a; committing a again moves it from last to
    // first.
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"a", "c", "b"}));

    auto [st, openC] = s.Open("c");
    ASSERT_EQ(st, SavedGameStatus::Success);
    auto games = s.List().second;
    // Delete accepts listed metadata that was not opened, unlike Read and Commit. The list is
    // still a, c, b, so games[1] is c; had opening c moved it to the front, games[1] would be a.
    EXPECT_EQ(s.Delete(games[1]), SavedGameStatus::Success);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s.Delete(games[1]), SavedGameStatus::BadInputError) << "already gone";
    EXPECT_EQ(s.Read(openC).first, SavedGameStatus::BadInputError);
    EXPECT_EQ(s.Commit(openC, {1ms, "d", std::nullopt}, Bytes("x")).first, SavedGameStatus::BadInputError)
        << "a commit must not bring a deleted game back";
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(SavedGameTest, SignedOutAndStaleSessionsAreNotAuthorized) {
    auto meta = Save("ScoreData", "player1,1,1,1,100");
    s.gs.SignOut();
    EXPECT_EQ(s.Open("ScoreData").first, SavedGameStatus::NotAuthorized);
    EXPECT_EQ(s.List().first, SavedGameStatus::NotAuthorized);
    EXPECT_EQ(s.Read(meta).first, SavedGameStatus::NotAuthorized);

    ASSERT_TRUE(s.SignIn("player1"));  // the same player, a new session
    // Metadata is bound to the session and not just to the player, so it has to be fetched again
    // with Open after a new sign-in.
    EXPECT_EQ(s.Read(meta).first, SavedGameStatus::NotAuthorized);
    EXPECT_EQ(s.Commit(meta, {1ms, "d", std::nullopt}, Bytes("x")).first, SavedGameStatus::NotAuthorized);
    auto [st, fresh] = s.Open("ScoreData");
    ASSERT_EQ(st, SavedGameStatus::Success);
    EXPECT_EQ(s.Read(fresh).second, Bytes("player1,1,1,1,100"));
}

// ---- the selection screen -------------------------------------------------------------

class SelectionTest : public SavedGameTest {
protected:
    // The base setup has to run first, since saving needs a signed-in player. The saves then give
    // the listing order new, mid, old.
    void SetUp() override {
        SavedGameTest::SetUp();
        Save("old", "1");
        Save("mid", "2");
        Save("new", "3");
    }
    // Installs a responder that records the request and answers at once.
    void AnswerWith(SelectionAnswer answer) {
        s.gs.SetSelectionResponder([this, answer](const SelectionRequest& request, SelectionReply reply) {
            ++shown;
            seen = request;
            reply(answer);
        });
    }
    // Asks for the screen, polls once and returns what the callback got. The callback refers to
    // local variables, so it must have run before this returns: use it only with a responder that
    // answers at once, or for requests that are refused. The result starts as InternalError, which
    // is also a status the tests expect, so the count of calls is what proves that an answer came.
    std::pair<SelectUIStatus, SavedGameMetadata> Show(int max, bool allowCreate, bool allowDelete) {
        int calls = 0;
        std::pair<SelectUIStatus, SavedGameMetadata> out{SelectUIStatus::InternalError, {}};
        s.gs.ShowSelectSavedGameUI("Save game progress", max, allowCreate, allowDelete,
                                   [&](SelectUIStatus st, SavedGameMetadata m) {
                                       ++calls;
                                       out = {st, std::move(m)};
                                   });
        EXPECT_EQ(calls, 0) << "the callback ran inside the request";
        s.gs.Poll();
        EXPECT_EQ(calls, 1);
        return out;
    }
    // Counts the requests that reached the responder, which shows whether a refused request was
    // stopped before the screen.
    int shown = 0;
    SelectionRequest seen;
};

TEST_F(SelectionTest, ScreenGetsTheNewestEntriesAndReturnsTheChoice) {
    AnswerWith({SelectionAction::Choose, "mid", {}});
    auto [st, meta] = Show(2, true, false);
    EXPECT_EQ(st, SelectUIStatus::Selected);
    EXPECT_EQ(meta.fileName, "mid");
    EXPECT_FALSE(meta.isOpen);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(seen.title, "Save game progress");
    EXPECT_EQ(seen.maxEntries, 2);
    EXPECT_TRUE(seen.allowCreate);
    EXPECT_FALSE(seen.allowDelete);
    // Three games are stored; the limit of 2 leaves out old, the oldest.
    ASSERT_EQ(seen.entries.size(), 2u);
    EXPECT_EQ(seen.entries[0].fileName, "new");
    EXPECT_EQ(seen.entries[1].fileName, "mid");

    // The chosen entry opens by name and reads its data.
    auto [ost, opened] = s.Open(meta.fileName);
    ASSERT_EQ(ost, SavedGameStatus::Success);
    EXPECT_EQ(s.Read(opened).second, Bytes("2"));
}

// fileName is the name expected in the returned metadata, empty unless a choice was accepted, and
// remaining is the expected listing afterwards, newest first.
struct AnswerCase {
    const char* label;
    SelectionAnswer answer;
    bool allowCreate, allowDelete;
    SelectUIStatus status;
    std::string fileName;
    std::vector<std::string> remaining;
};

// There is no default case, so compilers can warn when an action is added without a name; the
// return after the switch covers values outside the enumeration.
const char* ActionName(SelectionAction action) {
    switch (action) {
        case SelectionAction::Cancel: return "cancel";
        case SelectionAction::CreateNew: return "create new";
        case SelectionAction::Choose: return "choose";
    }
    return "?";
}

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << "{answer " << ActionName(c.answer.action) << " " << casetext::Quote(c.answer.fileName) << " deleting "
        << casetext::Quote(c.answer.deleteFirst) << (c.allowCreate ? ", create" : ", no create")
        << (c.allowDelete ? ", delete offered" : ", no delete") << ", expect "
        << ToString(c.status) << " " << casetext::Quote(c.fileName) << ", left "
        << casetext::Quote(c.remaining) << "}";
}

const std::vector<std::string> kAllThree = {"new", "mid", "old"};

class SelectionAnswers : public SelectionTest, public ::testing::WithParamInterface<AnswerCase> {};

// The limit is 2, so the screen offers new and mid, while old exists but was not offered. An
// answer is checked as a whole: a refused one must leave all three games in place.
TEST_P(SelectionAnswers, AreCheckedAgainstWhatTheScreenOffered) {
    const AnswerCase& c = GetParam();
    AnswerWith(c.answer);
    auto [st, meta] = Show(2, c.allowCreate, c.allowDelete);
    EXPECT_EQ(st, c.status);
    EXPECT_EQ(meta.fileName, c.fileName);
    EXPECT_EQ(ListedNames(), c.remaining);
}

// ChooseADeletedOne asks to delete new and also to choose it; the answer is refused and new is not
// deleted. DeleteThenChoose removes mid and returns new, leaving new and old. An accepted
// CreateNew reports Selected with an empty name, so a caller tells it from a choice by the name,
// and the screen itself creates nothing.
INSTANTIATE_TEST_SUITE_P(
    GameServices, SelectionAnswers,
    ::testing::Values(
        AnswerCase{"Cancel", {SelectionAction::Cancel, "", {}}, true, true, SelectUIStatus::Closed, "", kAllThree},
        AnswerCase{"CreateNew", {SelectionAction::CreateNew, "", {}}, true, false, SelectUIStatus::Selected, "", kAllThree},
        AnswerCase{"CreateNotOffered", {SelectionAction::CreateNew, "", {}}, false, false, SelectUIStatus::BadInputError,
                   "", kAllThree},
        AnswerCase{"EntryNotListedWithMaxTwo", {SelectionAction::Choose, "old", {}}, false, false,
                   SelectUIStatus::BadInputError, "", kAllThree},
        AnswerCase{"DeleteNotOffered", {SelectionAction::Cancel, "", {"mid"}}, false, false,
                   SelectUIStatus::BadInputError, "", kAllThree},
        AnswerCase{"ChooseADeletedOne", {SelectionAction::Choose, "new", {"new"}}, false, true,
                   SelectUIStatus::BadInputError, "", kAllThree},
        AnswerCase{"DeleteThenChoose", {SelectionAction::Choose, "new", {"mid"}}, false, true, SelectUIStatus::Selected,
                   "new", {"new", "old"}}),
    Label);

TEST_F(SelectionTest, ReplyMayComeInALaterFrameAndOnlyTheFirstCounts) {
    SelectionReply later;
    // Keeps the reply for later instead of answering, like a screen that stays up over several
    // frames.
    s.gs.SetSelectionResponder([&](const SelectionRequest&, SelectionReply reply) { later = std::move(reply); });
    int calls = 0;
    SelectUIStatus got = SelectUIStatus::InternalError;
    s.gs.ShowSelectSavedGameUI("Select saved game to load", 4, false, false, [&](SelectUIStatus st, SavedGameMetadata) {
        ++calls;
        got = st;
    });
    EXPECT_EQ(s.gs.Poll(), 0u);
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(later);
    later({SelectionAction::Cancel, "", {}});
    // The second reply names a valid entry, so it would show up as Selected if it were not
    // ignored.
    later({SelectionAction::Choose, "new", {}});
    s.gs.Poll();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, SelectUIStatus::Closed);
    s.gs.Poll();
    EXPECT_EQ(calls, 1);

    // A reply after the services object is gone does nothing.
    SelectionReply orphan;
    {
        Services other(dir.Path() / "gs.sqlite");
        ASSERT_TRUE(other.SignIn());
        other.gs.SetSelectionResponder([&](const SelectionRequest&, SelectionReply reply) { orphan = std::move(reply); });
        other.gs.ShowSelectSavedGameUI("t", 4, false, false, [&](SelectUIStatus, SavedGameMetadata) { ++calls; });
    }
    ASSERT_TRUE(orphan);
    orphan({SelectionAction::Cancel, "", {}});
    // The count is unchanged, so neither the destruction of the object nor the late reply ran the
    // callback.
    EXPECT_EQ(calls, 1);
}

TEST_F(SelectionTest, ScreenNeedsASignedInPlayerAResponderAndSaneArguments) {
    EXPECT_EQ(Show(4, true, true).first, SelectUIStatus::InternalError) << "no responder installed";
    AnswerWith({SelectionAction::Cancel, "", {}});
    EXPECT_EQ(Show(0, true, true).first, SelectUIStatus::BadInputError);
    s.gs.SignOut();
    EXPECT_EQ(Show(4, true, true).first, SelectUIStatus::NotAuthorized);
    EXPECT_EQ(shown, 0);

    // Signing out while the screen is up refuses its answer.
    ASSERT_TRUE(s.SignIn("player1"));
    SelectionReply later;
    s.gs.SetSelectionResponder([&](const SelectionRequest&, SelectionReply reply) { later = std::move(reply); });
    // Starts as a value the test does not expect, so a callback that did not run fails the check.
    SelectUIStatus got = SelectUIStatus::Selected;
    s.gs.ShowSelectSavedGameUI("t", 4, false, true, [&](SelectUIStatus st, SavedGameMetadata) { got = st; });
    s.gs.SignOut();
    // The answer also asks to delete old. Its session has ended, so the deletion must not happen
    // either, which the listing at the end confirms.
    later({SelectionAction::Cancel, "", {"old"}});
    s.gs.Poll();
    EXPECT_EQ(got, SelectUIStatus::NotAuthorized);
    ASSERT_TRUE(s.SignIn("player1"));
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"new", "mid", "old"}));
}

// ---- two writers from the same version ---------------------------------------------------

struct ConflictCase {
    const char* label;
    ConflictPolicy policy;
    std::chrono::milliseconds firstPlayed, secondPlayed;
    SavedGameStatus secondStatus;
    // Text of the version left in the database. Each writer uses one word for both data and
    // description, so this single value checks both.
    const char* stays;
};

void PrintTo(const ConflictCase& c, std::ostream* os) {
    using std::chrono::duration_cast;
    *os << "{policy " << ToString(c.policy) << ", played " << duration_cast<std::chrono::minutes>(c.firstPlayed).count()
        << " min then " << duration_cast<std::chrono::minutes>(c.secondPlayed).count() << " min, expect second "
        << ToString(c.secondStatus) << ", " << c.stays << " stays}";
}

class SavedGameConflict : public ::testing::TestWithParam<ConflictCase> {};

TEST_P(SavedGameConflict, TwoWritersFromTheSameVersionKeepOne) {
    const ConflictCase& c = GetParam();
    TempDir dir;
    auto file = dir.Path() / "gs.sqlite";
    {
        Services setup(file);
        // This sign-in names the player; the objects made later sign in without a name and get the
        // same player from the file.
        ASSERT_TRUE(setup.SignIn("player1"));
        auto [st, m] = setup.Open("ScoreData");
        ASSERT_EQ(setup.Commit(m, {1min, "base", std::nullopt}, Bytes("base")).first, SavedGameStatus::Success);
    }
    // Two store objects on one file, like two devices sharing the save.
    Services w1(file), w2(file);
    ASSERT_TRUE(w1.SignIn());
    ASSERT_TRUE(w2.SignIn());
    // The policy is given at Open, though it takes effect at the commit. Both opens have to come
    // before either commit, or the second writer would start from the newer version and there
    // would be no conflict.
    auto [o1, m1] = w1.Open("ScoreData", c.policy);
    auto [o2, m2] = w2.Open("ScoreData", c.policy);
    ASSERT_EQ(o1, SavedGameStatus::Success);
    ASSERT_EQ(o2, SavedGameStatus::Success);
    ASSERT_EQ(m1.version, m2.version);

    LogCapture log;
    auto [s1, r1] = w1.Commit(m1, {c.firstPlayed, "first", std::nullopt}, Bytes("first"));
    // The first commit starts from the stored version and succeeds under each policy. This one
    // starts from a version that has been replaced, so here the policy picks the winner.
    auto [s2, r2] = w2.Commit(m2, {c.secondPlayed, "second", std::nullopt}, Bytes("second"));
    EXPECT_EQ(s1, SavedGameStatus::Success);
    EXPECT_EQ(s2, c.secondStatus);
    // Expected whichever side loses, the stored version or the incoming one.
    EXPECT_TRUE(log.Contains(Log::Level::Warning, "dropped")) << "the losing version is logged";

    Services reader(file);
    ASSERT_TRUE(reader.SignIn());
    auto [ost, now] = reader.Open("ScoreData");
    ASSERT_EQ(ost, SavedGameStatus::Success);
    EXPECT_EQ(reader.Read(now).second, Bytes(c.stays));
    EXPECT_EQ(now.description, c.stays);
    // Either way the second writer learns which version is stored now.
    EXPECT_EQ(r2.version, now.version);
    EXPECT_EQ(r2.description, c.stays);
}

// With LongestPlaytime the later commit must be strictly longer: 20 minutes beat 10, but 10 lose
// to 20, and 15 against 15 keeps the stored one. MostRecent ignores the time, so 10 replace 20.
// KeepExisting refuses even 20 against 10.
INSTANTIATE_TEST_SUITE_P(
    GameServices, SavedGameConflict,
    ::testing::Values(
        ConflictCase{"LongerLaterCommitWins", ConflictPolicy::LongestPlaytime, 10min, 20min, SavedGameStatus::Success,
                     "second"},
        ConflictCase{"ShorterLaterCommitDropped", ConflictPolicy::LongestPlaytime, 20min, 10min,
                     SavedGameStatus::ConflictLost, "first"},
        ConflictCase{"TieKeepsTheStoredOne", ConflictPolicy::LongestPlaytime, 15min, 15min,
                     SavedGameStatus::ConflictLost, "first"},
        ConflictCase{"MostRecentWins", ConflictPolicy::MostRecent, 20min, 10min, SavedGameStatus::Success, "second"},
        ConflictCase{"KeepExisting", ConflictPolicy::KeepExisting, 10min, 20min, SavedGameStatus::ConflictLost,
                     "first"}),
    Label);

TEST(SavedGameConflictTest, CommitsInSequenceDoNotConflict) {
    TempDir dir;
    auto file = dir.Path() / "gs.sqlite";
    Services w1(file);
    // Must come before the sign-in of w2, which gives no name and relies on this player being
    // remembered.
    ASSERT_TRUE(w1.SignIn("player1"));
    Services w2(file);
    ASSERT_TRUE(w2.SignIn());
    auto [o1, m1] = w1.Open("ScoreData");
    ASSERT_EQ(w1.Commit(m1, {20min, "long", std::nullopt}, Bytes("long")).first, SavedGameStatus::Success);
    // The second writer opens after the first committed: it is not a conflict, even
    // with a shorter played time.
    auto [o2, m2] = w2.Open("ScoreData");
    // One minute replaces 20 because m2 was opened at the current version, so the played times are
    // not weighed against each other.
    ASSERT_EQ(w2.Commit(m2, {1min, "short", std::nullopt}, Bytes("short")).first, SavedGameStatus::Success);
    auto [o3, m3] = w1.Open("ScoreData");
    EXPECT_EQ(w1.Read(m3).second, Bytes("short"));
}

}  // namespace
}  // namespace pelmora::testing
