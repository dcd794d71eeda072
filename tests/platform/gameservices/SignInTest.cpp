// Sign-in of the local player on a real database file.
#include <fstream>

#include "tests/platform/gameservices/GameServicesTestSupport.h"
#include "tests/services/CaseText.h"

namespace pelmora::testing {
namespace {

// Checks how the local player signs in and what the database remembers from one services object to
// the next. A request queues its callback and Poll delivers it, which the first two tests show
// directly. The tests of remembering put several objects on one file: the end of a block destroys
// one, and the next acts like a later run of the program. The rest cover where the name comes
// from, which names are accepted and kept, and what happens when the file cannot be used.
class SignInTest : public ::testing::Test {
protected:
    // The data folder is not made here, so tests using this path also need the services object to
    // create it. Calls with the default name give one path, so later objects in a test reopen the
    // same database.
    std::filesystem::path File(const std::string& name = "gs.sqlite") const { return dir.Path() / "data" / name; }
    TempDir dir;
};

TEST_F(SignInTest, CallbackRunsOnlyInPollAndExactlyOncePerRequest) {
    SqliteGameServices gs(File().string());
    ASSERT_TRUE(gs.Ready());
    gs.SetPlayerNameForSignIn("player1");
    int first = 0, second = 0;
    bool firstOk = false;
    gs.Authenticate([&](bool ok, std::string) {
        ++first;
        firstOk = ok;
    });
    // Adds 1 for a success and 100 for a failure, so a total of 1 means exactly one call, and a
    // successful one.
    gs.Authenticate([&](bool ok, std::string) { second += ok ? 1 : 100; });
    EXPECT_EQ(first, 0) << "a callback ran inside the request";
    EXPECT_EQ(second, 0);

    EXPECT_EQ(gs.Poll(), 2u);
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(firstOk);
    EXPECT_EQ(second, 1) << "the second request (already signed in) succeeds too";

    EXPECT_EQ(gs.Poll(), 0u);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST_F(SignInTest, RequestIssuedInsideACallbackIsDeliveredByALaterPoll) {
    SqliteGameServices gs(File().string());
    gs.SetPlayerNameForSignIn("player1");
    int inner = 0;
    // The inner request is made while Poll is running. It waits for the next call, so a callback
    // that keeps issuing requests cannot hold one Poll forever.
    gs.Authenticate([&](bool, std::string) { gs.Authenticate([&](bool, std::string) { ++inner; }); });
    EXPECT_EQ(gs.Poll(), 1u);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(gs.Poll(), 1u);
    EXPECT_EQ(inner, 1);
}

TEST_F(SignInTest, FirstSignInNeedsANameFromTheProviderOrTheCaller) {
    Services s(File());
    std::string message;
    EXPECT_FALSE(s.SignIn(std::nullopt, &message)) << "no name, no provider";
    EXPECT_FALSE(message.empty());
    EXPECT_FALSE(s.gs.IsAuthenticated());
    EXPECT_FALSE(s.gs.LocalUser().has_value());

    int asked = 0;
    s.gs.SetNameProvider([&]() -> std::optional<std::string> {
        ++asked;
        return std::nullopt;  // the player closed the dialog
    });
    EXPECT_FALSE(s.SignIn());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(s.gs.IsAuthenticated());

    s.gs.SetNameProvider([&]() -> std::optional<std::string> {
        ++asked;
        return std::string("dialog name");
    });
    EXPECT_TRUE(s.SignIn());
    // The count runs on from the refused attempt, so the provider was asked once per sign-in.
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(s.gs.LocalUser().has_value());
    EXPECT_EQ(s.gs.LocalUser()->userName, "dialog name");
    EXPECT_FALSE(s.gs.LocalUser()->id.empty());
    EXPECT_TRUE(s.gs.LocalUser()->friends.empty());
}

TEST_F(SignInTest, LaterSignInsAreSilentAndKeepTheProfile) {
    UserProfile first;
    {
        Services s(File());
        ASSERT_TRUE(s.SignIn("player1"));
        first = *s.gs.LocalUser();
    }
    Services again(File());
    int asked = 0;
    again.gs.SetNameProvider([&]() -> std::optional<std::string> {
        ++asked;
        return std::string("someone else");
    });
    EXPECT_TRUE(again.SignIn());
    EXPECT_EQ(asked, 0) << "a remembered profile must not ask for a name";
    ASSERT_TRUE(again.gs.LocalUser().has_value());
    EXPECT_EQ(again.gs.LocalUser()->id, first.id);
    EXPECT_EQ(again.gs.LocalUser()->userName, "player1");
}

TEST_F(SignInTest, SignOutForgetsTheProfileUntilTheNameIsGivenAgain) {
    std::string id;
    {
        Services s(File());
        ASSERT_TRUE(s.SignIn("player1"));
        id = s.gs.LocalUser()->id;
        s.gs.SignOut();
        EXPECT_FALSE(s.gs.IsAuthenticated());
        EXPECT_FALSE(s.gs.LocalUser().has_value());
    }
    Services again(File());
    EXPECT_FALSE(again.SignIn()) << "after sign-out the next sign-in asks for a name";
    ASSERT_TRUE(again.SignIn("player1"));
    EXPECT_EQ(again.gs.LocalUser()->id, id) << "the same name signs in to the same profile";
    // The name player2 has no effect here, since a sign-in while signed in does not change the
    // player; the unchanged id shows it.
    ASSERT_TRUE(again.SignIn("player2") && again.gs.LocalUser()->id == id)
        << "already signed in: the request succeeds and keeps the player";
}

TEST_F(SignInTest, NameGivenByTheCallerPicksThePlayerOverTheRememberedOne) {
    std::string firstId;
    {
        Services s(File());
        ASSERT_TRUE(s.SignIn("player1"));
        firstId = s.gs.LocalUser()->id;
    }
    {
        Services s(File());
        ASSERT_TRUE(s.SignIn("player2"));
        EXPECT_EQ(s.gs.LocalUser()->userName, "player2");
        EXPECT_NE(s.gs.LocalUser()->id, firstId);
    }
    // Without a name the file decides. Signing in player2 replaced player1 as the remembered
    // player, though no one signed out.
    Services s(File());
    ASSERT_TRUE(s.SignIn());
    EXPECT_EQ(s.gs.LocalUser()->userName, "player2") << "the last signed-in player is remembered";
}

struct NameCase {
    const char* label;
    std::string name;
    bool accepted = true;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << "{name " << casetext::Quote(c.name) << (c.accepted ? ", accepted}" : ", refused}");
}

auto Label = [](const auto& p) { return std::string(p.param.label); };

class KeptName : public SignInTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(KeptName, ComesBackExactlyThroughTheDatabase) {
    const std::string& name = GetParam().name;
    {
        Services s(File());
        ASSERT_TRUE(s.SignIn(name));
        EXPECT_EQ(s.gs.LocalUser()->userName, name);
        // The score brings the name onto the leaderboard too, so it is compared there as well as
        // in the profile.
        ASSERT_TRUE(s.Score("board", 10));
    }
    Services s(File());
    ASSERT_TRUE(s.SignIn());
    EXPECT_EQ(s.gs.LocalUser()->userName, name);
    auto [ok, top] = s.Top("board", 5);
    ASSERT_TRUE(ok);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].userName, name);
}

// Several names hold characters with a meaning in SQL, in LIKE patterns or in comma-separated
// text. They have to come back byte for byte, and the blanks around one of them must not be
// trimmed.
INSTANTIATE_TEST_SUITE_P(GameServices, KeptName,
                         ::testing::Values(NameCase{"Korean", "김철수"}, NameCase{"Commas", "a,b,c"},
                                           NameCase{"DoubleQuotes", "say \"hi\""}, NameCase{"Apostrophe", "O'Brien"},
                                           NameCase{"Sql", "Robert'); DROP TABLE players;--"},
                                           NameCase{"BlanksAround", "  spaced  "},
                                           NameCase{"LooksLikeAPayload", "고스톱,12,7,5,340"},
                                           NameCase{"LikeWildcards", "%_\\ like wildcards"}),
                         Label);

// The syllable takes three bytes in UTF-8, so 40 characters are 120 bytes and 41 are 123; the two
// cases below sit on either side of the limit.
std::string Korean(int characters) {
    std::string text;
    for (int i = 0; i < characters; ++i) text += "가";
    return text;
}

class CheckedName : public SignInTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(CheckedName, NotTextOrTooLongIsRefused) {
    const NameCase& c = GetParam();
    Services s(File());
    std::string message;
    EXPECT_EQ(s.SignIn(c.name, &message), c.accepted) << message;
    EXPECT_EQ(s.gs.IsAuthenticated(), c.accepted);
    if (!c.accepted) {
        EXPECT_FALSE(message.empty());
    }
}

// The length 8 is given because a plain literal would end at the NUL and leave only its first
// three letters. The bytes c0 af are a two-byte form of the slash, which UTF-8 forbids.
INSTANTIATE_TEST_SUITE_P(GameServices, CheckedName,
                         ::testing::Values(NameCase{"Empty", "", false}, NameCase{"Tab", "tab\there", false},
                                           NameCase{"NulByte", std::string("nul\0byte", 8), false},
                                           NameCase{"NotUtf8", "\xff\xfe", false},
                                           NameCase{"OverlongSlash", "\xc0\xaf", false},
                                           NameCase{"FortyOneKoreanCharacters", Korean(41), false},
                                           NameCase{"FortyKoreanCharacters", Korean(40), true}),
                         Label);

TEST_F(SignInTest, UnusableDatabasePathFailsEveryRequest) {
    // The temporary stream closes at the end of this statement, so blocker exists as a plain file
    // and no folder can be made under it.
    std::ofstream(dir.Path() / "blocker") << "a file where a folder should be";
    Services s(dir.Path() / "blocker" / "sub" / "gs.sqlite");
    EXPECT_FALSE(s.gs.Ready());
    std::string message;
    EXPECT_FALSE(s.SignIn("player1", &message));
    EXPECT_FALSE(message.empty());
    EXPECT_FALSE(s.Score("board", 1));
    // Nobody is signed in either, yet the status is InternalError: the unusable database takes
    // precedence over the missing sign-in.
    EXPECT_EQ(s.Open("ScoreData").first, SavedGameStatus::InternalError);
}

TEST_F(SignInTest, DirectoryOfTheDatabaseIsCreated) {
    auto file = dir.Path() / "a" / "b" / "gs.sqlite";
    Services s(file);
    EXPECT_TRUE(s.gs.Ready());
    // The file is there as soon as the object is built, before a sign-in.
    EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace pelmora::testing
