// The window's input as a player uses it: clicks become card touches or widget presses, a shown
// dialog takes every click, text goes into the focused input with the input method's help, the
// back key is Escape; and the game binary itself says so when there is no display.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "front/ConfigData.h"
#include "front/LoginRoom.h"
#include "front/LoginScreen.h"
#include "platform/sdl/render/SceneQuery.h"
#include "platform/sdl/window/InputRouter.h"
#include "tests/platform/sdl_render/RenderRig.h"
#include "tests/support/TableFixture.h"

// Feeds hand-made SDL events to an InputRouter and checks the outcome in the game's state, the
// stored preferences or the drawn pixels. A Clicker ties the router to an engine: it maps a point
// on the table to the window through the letterboxed viewport, sends press and release, then steps
// the engine so the effect is there when the test looks. One fixture deals a known table and the
// other loads the title screen; both drop the Clicker before the engine it refers to. The test of
// the game binary starts it as a child process instead and judges its exit code and standard
// error.
extern char** environ;

namespace pelmora::testing {
namespace {

// The event is zeroed first, so fields the tests leave alone hold 0 and not garbage. Fractions of
// a pixel are dropped, as SDL 2 reports button positions in whole pixels.
SDL_Event Mouse(Uint32 type, Vec2 windowPoint) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>(windowPoint.x);
    e.button.y = static_cast<int>(windowPoint.y);
    return e;
}

// Only the keycode and the modifiers are filled in; the scancode stays 0, so these events suit
// code that goes by keysym.sym.
SDL_Event Key(Uint32 type, SDL_Keycode k, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event Typed(Uint32 type, const char* utf8) {
    SDL_Event e{};
    e.type = type;
    // Committed and composing text live in different members of the event union. Copying one byte
    // less than the array holds keeps the zero from e{} as terminator; longer text is cut,
    // possibly inside a Korean letter, which takes three bytes in UTF-8.
    if (type == SDL_TEXTINPUT)
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    else
        std::strncpy(e.edit.text, utf8, sizeof e.edit.text - 1);
    return e;
}

// A window of another shape than the table: the table sits letterboxed below a bar.
constexpr int kWindowW = 1600, kWindowH = 1100;

struct Clicker {
    Engine& engine;
    sdl::InputRouter input;
    explicit Clicker(Engine& e) : engine(e), input(e) {
        // The engine's screen gets the size of the table area, not of the window, so points from
        // WorldToScreen are relative to the viewport. Router and engine must be given the same
        // viewport, or clicks land beside their targets.
        sdl::Viewport v = sdl::FitToAspect(kWindowW, kWindowH);
        input.SetViewport(v);
        engine.Screen().width = v.w;
        engine.Screen().height = v.h;
    }
    Vec2 WindowPointOf(Vec2 screen) const { return sdl::ScreenToWindow(input.GetViewport(), screen); }
    // Press and release arrive within one frame, like a quick click. The step afterwards lets the
    // game react, so callers can check the result at once.
    void ClickWindow(Vec2 w) {
        input.Handle(Mouse(SDL_MOUSEBUTTONDOWN, w));
        input.Handle(Mouse(SDL_MOUSEBUTTONUP, w));
        input.BeginFrame();
        engine.Step();
    }
    void ClickAt(Vec2 screen) { ClickWindow(WindowPointOf(screen)); }
    // Works only for objects with a Widget, whose size gives the rectangle to aim at. A failed
    // ASSERT returns from this method alone: the failure is recorded, but the test carries on
    // without the click.
    void ClickOn(GameObject* o) {
        ASSERT_NE(o, nullptr);
        auto* w = o->GetComponent<Widget>();
        ASSERT_NE(w, nullptr) << o->Name();
        ClickAt(sdl::RectOf(engine, *o, w->size).Center());
    }
    // Unlike a click, this does not step the engine. A test that needs the game itself to react
    // has to call Step() afterwards.
    void Send(const SDL_Event& e) { input.Handle(e); }
};

class TableInput : public TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        Deal d;
        d.floor = {0, 1, 8, 12, 16, 20, 24, 28};
        // The tests click card 9, so it has to stay in this hand. No id may be in both lists.
        d.mine = {2, 4, 9, 13, 17, 21, 33, 36, 40, 44};
        EnterTable({d});
        RunToPlay();
        clicker = std::make_unique<Clicker>(*engine);
    }
    void TearDown() override {
        // The Clicker holds a reference to the engine, so it goes before the base class takes the
        // table down.
        clicker.reset();
        TableFixture::TearDown();
    }
    // Looked up afresh on each call, so it follows a card that has moved. The result is a screen
    // point for ClickAt; ClickWindow expects window coordinates.
    Vec2 CardPoint(int id) { return engine->WorldToScreen(CardById(id)->gameObject()->Position()); }
    std::unique_ptr<Clicker> clicker;
};

TEST_F(TableInput, AClickOnAHandCardThroughTheLetterboxPlaysIt) {
    Vec2 card = CardPoint(9);
    // The same column in the bar above the table: nothing on the table is touched.
    clicker->ClickWindow({clicker->WindowPointOf(card).x, 5});
    EXPECT_EQ(gm->TouchedCard, nullptr);
    clicker->ClickAt(card);
    ASSERT_NE(gm->TouchedCard, nullptr);
    EXPECT_EQ(gm->TouchedCard->Index, 9);
}

TEST_F(TableInput, ADialogTakesEveryClickWhileItIsShown) {
    clicker->ClickOn(engine->Find("Canvas/GameArea/BT_GameMenu"));
    GameObject* window = sdl::ShownDialogWindow(*engine);
    ASSERT_NE(window, nullptr) << "the menu button did not ask";
    clicker->ClickAt(CardPoint(9));  // a card beside the dialog
    EXPECT_EQ(gm->TouchedCard, nullptr) << "a card was played from behind the dialog";
    clicker->ClickOn(engine->Find("Canvas/GameArea/BT_GameExit"));  // a button behind it
    // The window is compared by identity: a second dialog opened by the exit button would be
    // another object.
    EXPECT_EQ(sdl::ShownDialogWindow(*engine), window);
    EXPECT_EQ(DialogManager::Instance().CurrentDialog()->window, window) << "another dialog was asked for";
    clicker->ClickOn(window->Find("Cancel"));
    EXPECT_EQ(sdl::ShownDialogWindow(*engine), nullptr);
    EXPECT_EQ(engine->ActiveScreen(), "Pelmora");
    // The same click that did nothing before now plays the card, which shows that the dialog had
    // blocked it and not a badly aimed point.
    clicker->ClickAt(CardPoint(9));
    ASSERT_NE(gm->TouchedCard, nullptr);
    EXPECT_EQ(gm->TouchedCard->Index, 9);
}

TEST_F(TableInput, EscapeIsTheBackKeyWhileHeld) {
    clicker->Send(Key(SDL_KEYDOWN, SDLK_ESCAPE));
    EXPECT_TRUE(engine->BackKeyHeld());
    clicker->Send(Key(SDL_KEYUP, SDLK_ESCAPE));
    EXPECT_FALSE(engine->BackKeyHeld());
    clicker->Send(Key(SDL_KEYDOWN, SDLK_ESCAPE));
    // No key-up is sent this time; losing the focus must release the key by itself.
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    clicker->Send(lost);
    EXPECT_FALSE(engine->BackKeyHeld()) << "a key released in another window stays held";
}

// ---------------------------------------------------------------- the title screen's widgets

class TitleInput : public ::testing::Test {
protected:
    // The store and the plugin are installed by address, so TearDown has to withdraw both before
    // the fixture is destroyed.
    MemoryPreferenceStore prefs;
    RecordingHostPlugin host;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Clicker> clicker;

    void SetUp() override {
        SetPrefs(&prefs);
        InstallHostPlugin(&host);
        // The dialog manager is shared by the whole process; a dialog left by an earlier test
        // would otherwise swallow the clicks of this one.
        DialogManager::Instance().Reset();
        engine = std::make_unique<Engine>();
        RegisterTableScreen(*engine);
        engine->LoadScreen("Login");
        engine->Step();
        clicker = std::make_unique<Clicker>(*engine);
    }
    void TearDown() override {
        clicker.reset();
        // The engine goes while store and plugin are still installed, so anything its objects ask
        // of them during destruction still finds them. The globals are cleared afterwards, to keep
        // this test's state out of the next.
        engine.reset();
        sdl::SetDialogCompanions({});
        DialogManager::Instance().Reset();
        InstallHostPlugin(nullptr);
        SetPrefs(nullptr);
    }
    GameObject* Title(const char* name) { return engine->Find(std::string("Canvas/") + name); }
};

TEST_F(TitleInput, TogglesFlipAndAreStored) {
    auto* sound = Title("Sound")->GetComponent<Toggle>();
    // The starting state is read and not assumed. If the sound was on, the first click stores 0
    // and the second stores 1 again.
    bool was = sound->isOn;
    clicker->ClickOn(Title("Sound"));
    EXPECT_EQ(sound->isOn, !was);
    EXPECT_EQ(prefs.GetInt("Sound"), was ? 0 : 1);
    clicker->ClickOn(Title("Sound"));
    EXPECT_EQ(prefs.GetInt("Sound"), was ? 1 : 0);
}

TEST_F(TitleInput, TheLanguageListOpensAndAnEntryIsChosenFromIt) {
    GameObject* o = Title("Language");
    auto* drop = o->GetComponent<Dropdown>();
    ASSERT_EQ(drop->value, 0);
    clicker->ClickOn(o);
    EXPECT_EQ(clicker->input.State().openDropdown, drop);
    // A click beside the list closes it and changes nothing.
    clicker->ClickAt({5, 5});
    EXPECT_EQ(clicker->input.State().openDropdown, nullptr);
    EXPECT_EQ(drop->value, 0);
    clicker->ClickOn(o);
    clicker->ClickAt(sdl::DropdownRowRect(*engine, *drop, 1).Center());
    EXPECT_EQ(drop->value, 1);
    // Rows count from 0 and languages from 1, so row 1 is stored as 2.
    EXPECT_EQ(ConfigData::GetI()->config_Lang, 2);
    EXPECT_EQ(prefs.GetInt("Lang"), 2);
}

TEST_F(TitleInput, PhrasesAreTypedWithTheInputMethodAndKept) {
    GameObject* o = Title("Language");
    auto* drop = o->GetComponent<Dropdown>();
    clicker->ClickOn(o);
    clicker->ClickAt(sdl::DropdownRowRect(*engine, *drop, 3).Center());  // "Edit phrases..."
    GameObject* window = sdl::ShownDialogWindow(*engine);
    ASSERT_NE(window, nullptr);
    // The phrase fields are part of the language dialog's window, so the modal dialog lets them be typed in.
    ASSERT_NE(LoginRoom::GetI()->InputStart, nullptr);
    GameObject* startField = LoginRoom::GetI()->InputStart->gameObject();
    ASSERT_TRUE(startField->ActiveInHierarchy()) << "the phrase fields are not shown with the dialog";
    auto* field = startField->GetComponent<InputField>();
    std::string before = field->text;

    clicker->ClickOn(startField);
    ASSERT_EQ(clicker->input.Focused(), field);
    clicker->Send(Typed(SDL_TEXTEDITING, "ㅅ"));  // the input method composes
    // Text being composed stays in the router's state; the field changes only when a letter is
    // committed.
    EXPECT_EQ(clicker->input.State().composition, "ㅅ");
    EXPECT_EQ(field->text, before);
    clicker->Send(Typed(SDL_TEXTINPUT, "시"));
    clicker->Send(Typed(SDL_TEXTINPUT, "작"));
    EXPECT_EQ(clicker->input.State().composition, "");
    EXPECT_EQ(field->text, before + "시작");
    clicker->Send(Key(SDL_KEYDOWN, SDLK_BACKSPACE));  // one whole Korean letter
    EXPECT_EQ(field->text, before + "시");
    clicker->Send(Key(SDL_KEYDOWN, SDLK_ESCAPE));  // gives this edit up; it is not the back key
    // Escape also takes back the committed "시": the field returns to what it held when it got the
    // focus.
    EXPECT_EQ(field->text, before);
    EXPECT_FALSE(engine->BackKeyHeld());

    clicker->ClickOn(startField);
    clicker->Send(Typed(SDL_TEXTINPUT, "시작!"));
    clicker->Send(Typed(SDL_TEXTEDITING, "ㅎ"));
    RenderRig rig(kWindowW, kWindowH);
    rig.Draw(*engine, {}, &clicker->input.State());
    rig.Keep("title-phrase-editor");
    // An empty editing event ends the composition. The pending ㅎ is dropped and never reaches the
    // field, as the stored phrase below shows.
    clicker->Send(Typed(SDL_TEXTEDITING, ""));
    // Return gives up the focus but keeps the text, where Escape restored the old one.
    clicker->Send(Key(SDL_KEYDOWN, SDLK_RETURN));
    EXPECT_EQ(clicker->input.Focused(), nullptr);
    clicker->ClickOn(window->Find("OK"));
    EXPECT_EQ(sdl::ShownDialogWindow(*engine), nullptr);
    EXPECT_EQ(prefs.GetString("ProStart"), before + "시작!");
    // The phrase entry is row 3 but is stored as language 3, so the row-plus-one rule of the plain
    // entries does not hold for it.
    EXPECT_EQ(ConfigData::GetI()->config_Lang, 3);
}

TEST_F(TitleInput, HoldingEscapeOnTheTitleQuitsAfterTheFlush) {
    clicker->Send(Key(SDL_KEYDOWN, SDLK_ESCAPE));
    // With no field focused, Escape only marks the back key as held; the quit follows when the
    // engine steps.
    engine->Step();
    EXPECT_TRUE(engine->QuitRequested());
    EXPECT_EQ(host.quitCalls, 1);
    EXPECT_EQ(host.quitMode, "safe");
}

// ---------------------------------------------------------------- the game binary

#ifdef PELMORA_GAME_BINARY
struct RunResult {
    // Stays -1 when the game could not be started or was ended by a signal, so it cannot be
    // mistaken for a real exit code.
    int exitCode = -1;
    std::string err;
};

RunResult RunGame(std::vector<std::string> args, std::vector<std::string> env) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in the order they were added: standard error goes into the pipe,
    // the unused read end is closed, and standard output is thrown away.
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    args.insert(args.begin(), PELMORA_GAME_BINARY);
    // Both arrays point into the strings of args and env, which must not change until the spawn is
    // done, and both must end with a null pointer. env is the child's whole environment: nothing
    // is inherited, so a DISPLAY set for the test run does not reach the game.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, PELMORA_GAME_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to close its write end before reading. While any copy is open, read() never
    // reports the end and the loop below would hang.
    close(pipefd[1]);
    RunResult out;
    if (rc != 0) {
        close(pipefd[0]);
        return out;
    }
    char buf[512];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.err.append(buf, static_cast<std::size_t>(n));
    close(pipefd[0]);
    int status = 0;
    // Waits only after the pipe has been drained; a child with more to say than the pipe holds
    // would block in its write and never exit.
    waitpid(pid, &status, 0);
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST(GameBinary, WithoutADisplayItSaysSoAndExitsWith2) {
    // A writable array, because mkdtemp replaces the X's in place.
    char dir[] = "/tmp/pelmora-nodisplay-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The game's home and data lie in the temporary directory, so a run leaves the tester's own
    // files alone and one rm clears up.
    std::string home = std::string("HOME=") + dir;
    struct Case {
        const char* what;
        std::vector<std::string> env;
        const char* says;
    } cases[] = {
        {"no display named", {home}, "pelmora: no display (set DISPLAY or run under xvfb-run)"},
        {"a video driver that does not exist", {home, "SDL_VIDEODRIVER=nowhere"}, "pelmora: no display (set DISPLAY or run under xvfb-run)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = RunGame({"--data", std::string(dir) + "/data"}, c.env);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    RunResult bad = RunGame({"--games", "zero"}, {home});
    // The exit code is the same as for a missing display, so only the message tells the two
    // failures apart.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--games takes a whole number"), std::string::npos) << bad.err;
    std::string rm = std::string("rm -rf ") + dir;
    EXPECT_EQ(std::system(rm.c_str()), 0);
}
#endif

}  // namespace
}  // namespace pelmora::testing

namespace pelmora::testing {
namespace {

// The title as drawn: its version label, and the language list open over it with its Korean entry.
TEST_F(TitleInput, TheTitleShowsItsVersionAndTheOpenLanguageList) {
    RenderRig rig(kWindowW, kWindowH);
    rig.Draw(*engine);
    rig.Keep("title");
    auto* version = Title("Version")->GetComponent<TextLabel>();
    // Searching backwards from position 0 can match only at 0, so this tests for a prefix.
    EXPECT_EQ(version->text.rfind("Pelmora ", 0), 0u);
    // Draws the label by itself, lays it over the picture without the label, and returns the mean
    // difference per colour channel from the picture with it. A 100 x 20 label has 6000 channel
    // values, so a summed difference of 12000 gives 2.0.
    auto drawnAs = [&](const TextLabel& label, SDL_Surface* shown, SDL_Surface* blank) {
        int px = sdl::SceneRenderer::LabelPixelHeight(*engine, label);
        SDL_Surface* alone = rig.Text().RenderSurface(label.text, px, label.color, false, sdl::TextAlign::Right);
        SDL_Rect r = sdl::SceneRenderer::LabelRect(*engine, label, alone->w, alone->h);
        long long sum = 0;
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                // LabelRect is relative to the table area; adding the view's corner gives the
                // pixel in the whole window.
                int fx = r.x + rig.View().x + x, fy = r.y + rig.View().y + y;
                Rgba want = Over(PixelOf(alone, x, y), PixelOf(blank, fx, fy)), got = PixelOf(shown, fx, fy);
                sum += std::abs(want.r - got.r) + std::abs(want.g - got.g) + std::abs(want.b - got.b);
            }
        SDL_FreeSurface(alone);
        return static_cast<double>(sum) / (3.0 * r.w * r.h);
    };
    SDL_Surface* shown = rig.Snapshot();
    std::string text = version->text;
    // Emptied to get the bare background, then restored before drawnAs runs, because drawnAs
    // renders the label's current text.
    version->text.clear();
    rig.Draw(*engine);
    SDL_Surface* blank = rig.Snapshot();
    version->text = text;
    EXPECT_LT(drawnAs(*version, shown, blank), 2.0);
    SDL_FreeSurface(shown);
    SDL_FreeSurface(blank);

    GameObject* o = Title("Language");
    auto* drop = o->GetComponent<Dropdown>();
    clicker->ClickOn(o);
    rig.Draw(*engine, {}, &clicker->input.State());
    rig.Keep("title-language-list");
    // Each row shows its entry: the Korean one differs from the English one where the text is.
    SDL_Rect rows[2];
    for (int i = 0; i < 2; ++i) {
        sdl::ScreenRect r = sdl::DropdownRowRect(*engine, *drop, i);
        rows[i] = {static_cast<int>(r.x) + rig.View().x, static_cast<int>(r.y) + rig.View().y, static_cast<int>(r.w),
                   static_cast<int>(r.h)};
    }
    int differing = 0, inkKorean = 0;
    // Skips two pixels of border and looks at the left half, where the text is. Both rows are
    // scanned over the first one's size.
    for (int y = 2; y < rows[0].h - 2; ++y)
        for (int x = 2; x < rows[0].w / 2; ++x) {
            Rgba a = rig.At(rows[0].x + x, rows[0].y + y), b = rig.At(rows[1].x + x, rows[1].y + y);
            // The three channel differences are summed: 30 in each makes 90 and does not count, 31
            // in each makes 93 and does.
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 90) ++differing;
            // Differing backgrounds alone could satisfy the first count, so near-white pixels are
            // also counted in the Korean row itself.
            if (b.r > 200 && b.g > 200 && b.b > 200) ++inkKorean;
        }
    EXPECT_GT(differing, 30);
    EXPECT_GT(inkKorean, 15) << "the Korean entry is not drawn";
}

}  // namespace
}  // namespace pelmora::testing
