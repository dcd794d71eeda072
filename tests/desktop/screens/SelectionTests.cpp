// The saved-game selection screen: what the player picks on it reaches the services (a chosen
// saved game is loaded, "New save" makes one, a deleted one is gone), and the screen offers only
// what the request allows.
#include <functional>

#include "desktop/screens/SelectionScreen.h"
#include "tests/desktop/screens/ScreensRig.h"

namespace pelmora::testing {
namespace {

using namespace std::chrono_literals;

// Every test here starts signed in as "Saver" with two saved games. Tests that go through the
// controller work in a fixed order: Probe gives the rectangles, the clicks and the quit fuse go
// into SDL's queue, and only then is the controller called, because its call runs the screen on
// whatever is already queued.
class SavedGames : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        // The name has to be set before OpenTitle, since the title's start-up signs in and would
        // otherwise ask for one.
        SetPlayerNameForSignIn("Saver");
        OpenTitle();
        Frames(3);
        ASSERT_TRUE(Controller()->Authenticated());
        // Commit order matters: slot-new is saved last, so it is row 0 in the newest-first list
        // and slot-old is row 1.
        Save("slot-old", "Saved Game at the start", 60s);
        Save("slot-new", "Saved Game after the deal", 3723s);
    }

    // Opens and commits in nested callbacks, then runs the engine until the commit reports its
    // status. The commit's callback may run after the open's has returned; it touches only done,
    // which lives in this frame during the wait.
    void Save(const std::string& name, const std::string& description, std::chrono::milliseconds played) {
        GameServices* s = InstalledGameServices();
        std::optional<SavedGameStatus> done;
        s->OpenSavedGame(name, ConflictPolicy::LongestPlaytime, [&, s](SavedGameStatus st, SavedGameMetadata m) {
            // A failed assertion here leaves only the lambda. No commit follows, done stays empty,
            // and the wait below fails after its five seconds.
            ASSERT_EQ(st, SavedGameStatus::Success);
            SavedGameUpdate update{played, description, std::nullopt};
            s->CommitSavedGame(m, update, {'1', ',', '2'}, [&](SavedGameStatus c, SavedGameMetadata) { done = c; });
        });
        ASSERT_TRUE(engine->RunUntil([&] { return done.has_value(); }, 5_s));
        ASSERT_EQ(*done, SavedGameStatus::Success);
    }

    // The fetch status is ignored, so callers judge by the list alone. The wait uses EXPECT
    // because gtest's ASSERT macros need a function that returns void.
    std::vector<SavedGameMetadata> All() {
        std::vector<SavedGameMetadata> games;
        bool done = false;
        InstalledGameServices()->FetchAllSavedGames([&](SavedGameStatus, std::vector<SavedGameMetadata> g) {
            games = std::move(g);
            done = true;
        });
        EXPECT_TRUE(engine->RunUntil([&] { return done; }, 5_s));
        return games;
    }

    // Where the parts of the screen will be, for a request like the one the controller makes.
    sdl::SelectionScreen::Layout Probe(bool create, bool remove) {
        // The rectangles fit the controller's screen only while the flags and the stored games
        // match what it will show, so probe after the last change to the saved games.
        SelectionRequest r{"", 4, create, remove, All()};
        return sdl::SelectionScreen(r).LayoutFor(rig->Frame());
    }
};

TEST_F(SavedGames, TheSavedGameChosenOnTheLoadScreenIsLoaded) {
    sdl::SelectionScreen::Layout l = Probe(false, false);
    ASSERT_EQ(l.rows.size(), 2u);
    EXPECT_EQ(l.create.w, 0) << "the load screen offers no new saved game";
    EXPECT_EQ(l.remove.w, 0) << "the load screen offers no deleting";
    PushClick(l.choose);   // nothing picked yet: Select does nothing
    PushClick(l.rows[1].second);  // the older one (newest first)
    PushClick(l.choose);
    // The fuse doubles as a check: a screen that closed by itself leaves the quit event in the
    // queue, so HasQuit afterwards proves the clicks were enough to close it.
    PushQuitFuse();
    Controller()->LoadSelectFromCloud();
    EXPECT_TRUE(HasQuit(DrainEvents()));
    // The screen has closed by now, but the load finishes later, while the engine runs.
    ASSERT_TRUE(engine->RunUntil([&] { return Controller()->LoadState == 1; }, 5_s)) << "nothing was loaded";
    EXPECT_EQ(Controller()->mAutoSaveName, "slot-old");
}

TEST_F(SavedGames, NewSaveOnTheSaveScreenMakesASavedGameWithTheScreenAsItsCover) {
    Controller()->m_TempPlayerData = "Saver,1,2,3,4";
    PushClick(Probe(true, true).create);
    PushQuitFuse();
    Controller()->SaveToCloud("");
    EXPECT_TRUE(HasQuit(DrainEvents()));
    std::vector<SavedGameMetadata> games;
    // Each try fetches the list again, and All runs the engine itself while it waits. Two games
    // came from SetUp, so a size of 3 means the new one is stored.
    ASSERT_TRUE(engine->RunUntil([&] { return (games = All()).size() == 3; }, 5_s));
    const SavedGameMetadata& made = games.front();  // newest first
    // With a start position of 0, rfind can match only at the beginning, so a result of 0 means
    // the name starts with "save".
    EXPECT_EQ(made.fileName.rfind("save", 0), 0u) << made.fileName;
    EXPECT_FALSE(made.coverImageUrl.empty()) << "the saved game has no cover picture";
}

// Marks slot-new, then leaves through Cancel. Nothing is saved, yet the mark is still carried out,
// so the two games become one.
TEST_F(SavedGames, DeletedOnTheScreenIsGoneWhateverTheAnswer) {
    sdl::SelectionScreen::Layout l = Probe(true, true);
    PushClick(l.rows[0].second);  // slot-new
    PushClick(l.remove);
    PushClick(l.cancel);
    PushQuitFuse();
    Controller()->SaveToCloud("");
    EXPECT_TRUE(HasQuit(DrainEvents()));
    Frames(3);
    std::vector<SavedGameMetadata> games = All();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].fileName, "slot-old");
}

TEST_F(SavedGames, ShownOverTheTitle) {
    SelectionRequest r{"Save game progress", 4, true, true, All()};
    sdl::SelectionScreen screen(r);
    sdl::ScreenFrame f = rig->Frame();
    sdl::SelectionScreen::Layout l = screen.LayoutFor(f);
    // The events go straight to Handle, not through SDL's queue. They pick row 1, mark it for
    // deletion and then pick row 0, which leaves the screen open with one row marked and another
    // picked.
    for (const SDL_Event& e : {MouseEvent(SDL_MOUSEBUTTONDOWN, sdl::CenterOf(l.rows[1].second)),
                               MouseEvent(SDL_MOUSEBUTTONUP, sdl::CenterOf(l.rows[1].second)),
                               MouseEvent(SDL_MOUSEBUTTONDOWN, sdl::CenterOf(l.remove)),
                               MouseEvent(SDL_MOUSEBUTTONUP, sdl::CenterOf(l.remove)),
                               MouseEvent(SDL_MOUSEBUTTONDOWN, sdl::CenterOf(l.rows[0].second)),
                               MouseEvent(SDL_MOUSEBUTTONUP, sdl::CenterOf(l.rows[0].second))})
        screen.Handle(e, f);
    // Must come before Keep, which saves whatever was drawn last.
    sdl::DrawModalFrame(screens->Host(), screen);
    rig->Keep("selection");
    EXPECT_FALSE(screen.Done());
    EXPECT_EQ(screen.Picked(), 0);
}

// ---------------------------------------------------------------- the screen's own rules

SavedGameMetadata Game(const std::string& name) {
    SavedGameMetadata m;
    m.fileName = name;
    m.description = "Saved Game " + name;
    return m;
}

// One player action. Only Row and DoubleRow read the row index; the other kinds leave it at 0.
struct Step {
    enum Kind { Row, Create, Remove, Choose, Cancel, Enter, Escape, DoubleRow } kind;
    int row = 0;
};

// One scripted run and its expected outcome. When done is false the screen is still open, and
// action, fileName and deleted are not compared.
struct AnswerCase {
    const char* what;
    bool create, remove;
    std::vector<Step> steps;
    bool done;
    SelectionAction action;
    std::string fileName;
    std::vector<std::string> deleted;
};

TEST(SelectionScreen, AnswersOnlyWhatItOffers) {
    ScreensRig rig;
    using S = Step;
    // Rows 0 to 3 are games "a" to "d". In the marked-game case, row 1 picks "b" and Remove marks
    // it; Choose and Enter are then refused, and row 2 with Choose answers "c" with "b" in
    // deleteFirst. A second Remove on the same row takes the mark off, so that case ends with
    // nothing to delete.
    const AnswerCase cases[] = {
        {"Select with nothing picked does nothing", false, false, {{S::Choose}}, false, SelectionAction::Cancel, "", {}},
        {"a row and Select", false, false, {{S::Row, 2}, {S::Choose}}, true, SelectionAction::Choose, "c", {}},
        {"a row and Enter", false, false, {{S::Row, 1}, {S::Enter}}, true, SelectionAction::Choose, "b", {}},
        {"a double click", false, false, {{S::DoubleRow, 0}}, true, SelectionAction::Choose, "a", {}},
        {"New save where offered", true, false, {{S::Create}}, true, SelectionAction::CreateNew, "", {}},
        {"no New save where not offered", false, false, {{S::Create}}, false, SelectionAction::Cancel, "", {}},
        {"Delete then Keep takes the mark back", true, true, {{S::Row, 1}, {S::Remove}, {S::Remove}, {S::Cancel}}, true,
         SelectionAction::Cancel, "", {}},
        {"a game marked for deletion cannot be chosen", true, true,
         {{S::Row, 1}, {S::Remove}, {S::Choose}, {S::Enter}, {S::Row, 2}, {S::Choose}}, true, SelectionAction::Choose,
         "c", {"b"}},
        {"no deleting where not offered", true, false, {{S::Row, 0}, {S::Remove}, {S::Escape}}, true,
         SelectionAction::Cancel, "", {}},
    };
    sdl::ScreenFrame f = rig.Frame();
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Five games against a limit of 4, so "e" gets no row.
        SelectionRequest r{"Pick", 4, c.create, c.remove, {Game("a"), Game("b"), Game("c"), Game("d"), Game("e")}};
        sdl::SelectionScreen screen(r);
        sdl::SelectionScreen::Layout l = screen.LayoutFor(f);
        // Where "New save" is on a screen that offers it.
        SelectionRequest offering = r;
        offering.allowCreate = true;
        // Taken from a copy of the request that allows creating, so the case without the offer
        // still clicks where the button would have been.
        SDL_Rect createSpot = sdl::SelectionScreen(offering).LayoutFor(f).create;
        ASSERT_EQ(l.rows.size(), 4u) << "at most the request's number of saved games";
        Uint32 clock = 1000;
        auto click = [&](const SDL_Rect& on, int clicks = 1) {
            for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
                SDL_Event e = MouseEvent(type, sdl::CenterOf(on));
                // SDL reports a double click through this count. DoubleRow relies on it, as its
                // two clicks are still 1000 ticks apart.
                e.button.clicks = static_cast<Uint8>(clicks);
                e.button.timestamp = clock;
                screen.Handle(e, f);
            }
            clock += 1000;  // slow clicks: never a double click by accident
        };
        for (const Step& s : c.steps) {
            switch (s.kind) {
                case S::Row: click(l.rows[static_cast<std::size_t>(s.row)].second); break;
                case S::DoubleRow:
                    click(l.rows[static_cast<std::size_t>(s.row)].second, 1);
                    click(l.rows[static_cast<std::size_t>(s.row)].second, 2);
                    break;
                case S::Create: click(createSpot); break;
                case S::Remove: click(l.remove); break;
                case S::Choose: click(l.choose); break;
                case S::Cancel: click(l.cancel); break;
                case S::Enter: screen.Handle(KeyEvent(SDLK_RETURN), f); break;
                case S::Escape: screen.Handle(KeyEvent(SDLK_ESCAPE), f); break;
            }
        }
        EXPECT_EQ(screen.Done(), c.done);
        if (!c.done) continue;
        EXPECT_EQ(screen.Answer().action, c.action);
        EXPECT_EQ(screen.Answer().fileName, c.fileName);
        EXPECT_EQ(screen.Answer().deleteFirst, c.deleted);
    }
}

TEST(SavedGameText, ReadsAsAPlayerReadsIt) {
    // 3723 whole seconds are 1 h, 2 min and 3 s; the 456 ms are dropped. The next line shows the
    // same cut: 59.999 s stays 59 and is not rounded up to a minute. Negative time reads as zero.
    EXPECT_EQ(sdl::PlayedTimeText(3723456ms), "1:02:03");
    EXPECT_EQ(sdl::PlayedTimeText(59999ms), "0:00:59");
    EXPECT_EQ(sdl::PlayedTimeText(-5ms), "0:00:00");
    EXPECT_EQ(sdl::SavedWhenText(std::chrono::system_clock::from_time_t(0)).size(), 16u);
}

}  // namespace
}  // namespace pelmora::testing
