// The table as a player reads it, drawn by SDL's software renderer into a surface at 1280x720 and
// at 900x600 (a window of another shape than the table, with bars above and below): the scores,
// clock, pile rows, deck count and playable cards of the overlay; the result panel after a real
// settlement; every text inside its area; nothing in the letterbox bars but the ad banner; the
// card choice answered by a click on a card; and frames that show nothing new not drawn again.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <memory>
#include <set>
#include <string>

#include "desktop/GamePictures.h"
#include "desktop/TableHud.h"
#include "desktop/screens/ScreenKit.h"
#include "online/UIManager.h"
#include "effects/CardShadow.h"
#include "platform/sdl/render/FrameGate.h"
#include "platform/sdl/render/Png.h"
#include "platform/sdl/render/SceneQuery.h"
#include "platform/sdl/render/SceneRenderer.h"
#include "platform/sdl/window/InputRouter.h"
#include "tests/support/TableFixture.h"

namespace pelmora::testing {
namespace {

struct Px {
    int r, g, b, a;
};

Px PixelAt(SDL_Surface* s, int x, int y) {
    auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255),
            static_cast<int>(p >> 24)};
}

bool Within(const SDL_Rect& inner, const SDL_Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

std::string RectText(const SDL_Rect& r) {
    return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + " x " +
           std::to_string(r.h) + "}";
}

// A window of the given size drawn into a surface: the scene with the table's overlay, as the
// game draws each frame.
class HudRig {
public:
    HudRig(int w, int h) : w_(w), h_(h) {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        viewport_ = sdl::FitToAspect(w, h);
        pictures_ = std::make_unique<sdl::PictureCache>(renderer_, sdl::DrawGamePicture);
        sdl::PrepareTablePictures(*pictures_, viewport_.w, viewport_.h);
        text_ = std::make_unique<sdl::TextRenderer>(renderer_);
        scene_ = std::make_unique<sdl::SceneRenderer>(renderer_, *pictures_, *text_);
        painter_ = std::make_unique<sdl::Painter>(renderer_, *text_);
        hud_ = std::make_unique<sdl::TableHud>(*text_);
    }
    ~HudRig() {
        hud_.reset();
        painter_.reset();
        scene_.reset();
        text_.reset();
        pictures_.reset();
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }
    sdl::FrameInput Frame(Engine& engine, bool banner = true) {
        engine.Screen().width = viewport_.w;
        engine.Screen().height = viewport_.h;
        sdl::FrameInput f;
        f.viewport = viewport_;
        f.windowW = w_;
        f.windowH = h_;
        f.banner = banner;
        return f;
    }
    std::vector<sdl::HudItem> Draw(Engine& engine, bool banner = true) {
        sdl::FrameInput f = Frame(engine, banner);
        std::vector<sdl::HudItem> items = hud_->Build(engine);
        f.overlay = [&] { hud_->Draw(*painter_, items); };
        scene_->Draw(engine, f);
        SDL_RenderFlush(renderer_);
        return items;
    }
    void Keep(const std::string& name) const {
        std::filesystem::path dir = std::filesystem::path(PELMORA_ARTIFACT_DIR) / "render-tests";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        sdl::WritePng(surface_, (dir / (name + ".png")).string());
    }
    sdl::TableHud& Hud() { return *hud_; }
    sdl::SceneRenderer& Scene() { return *scene_; }
    sdl::TextRenderer& Text() { return *text_; }
    SDL_Surface* Surface() const { return surface_; }
    const sdl::Viewport& View() const { return viewport_; }
    int W() const { return w_; }
    int H() const { return h_; }

    // Where a text item lies once drawn, in the engine's screen pixels.
    SDL_Rect TextRect(const sdl::HudItem& i) {
        SDL_Point s = text_->Measure(i.text, i.px, i.bold, false);
        int x = i.align == sdl::TextAlign::Left ? i.rect.x : i.align == sdl::TextAlign::Right ? i.rect.x - s.x
                                                                                            : i.rect.x - s.x / 2;
        return {x, i.rect.y - s.y / 2, s.x, s.y};
    }

private:
    int w_, h_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    sdl::Viewport viewport_;
    std::unique_ptr<sdl::PictureCache> pictures_;
    std::unique_ptr<sdl::TextRenderer> text_;
    std::unique_ptr<sdl::SceneRenderer> scene_;
    std::unique_ptr<sdl::Painter> painter_;
    std::unique_ptr<sdl::TableHud> hud_;
};

struct WindowSize {
    int w, h;
};
void PrintTo(const WindowSize& s, std::ostream* os) { *os << s.w << "x" << s.h; }
std::string SizeName(const ::testing::TestParamInfo<WindowSize>& info) {
    return "W" + std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
}

// Two Januaries on the floor and five hand cards whose month lies there (2, 9, 13, 17, 21).
Deal ShownDeal() {
    Deal d;
    d.floor = {0, 1, 8, 12, 16, 20, 24, 28};
    d.mine = {2, 4, 9, 13, 17, 21, 33, 36, 40, 44};
    return d;
}

// The crafted Stop of the result panel's own tests, with a long name on each side.
Deal PanelDeal() {
    Deal d;
    d.mine = {1, 5, 9, 13, 17, 21, 25, 33, 37, 46};
    return d;
}

class TableHudTest : public TableFixture, public ::testing::WithParamInterface<WindowSize> {
protected:
    void Settle(HudRig& rig) {
        for (auto [side, row, ids] : {std::tuple{PLAYERTURN, 0, std::vector<int>{0, 8, 28}},
                                      std::tuple{PLAYERTURN, 1, std::vector<int>{4, 12, 16, 20, 24, 29, 36}},
                                      std::tuple{PLAYERTURN, 3, std::vector<int>{2, 3, 6, 7, 10, 11, 14, 15, 18, 19}},
                                      std::tuple{OTHERTURN, 3, std::vector<int>{22}}})
            for (int id : ids) gm->MoveTo(*CardById(id), gm->PileRow(side, row), Motion::Stay());
        gm->Go1 = 2;
        gm->Shake1 = 1;
        gm->Go2 = 1;
        engine->Step();
        gm->CurTurn = PLAYERTURN;
        int before = settles;
        gm->ChangeTurn();
        std::vector<bool> stop{false};
        ASSERT_TRUE(RunUntil([&] {
            AnswerIfAsked(stop);
            return settles > before;
        }));
        rig.Hud().OnSettle(*gm, settled.back());
        engine->Step();
    }

    // Every text of the overlay inside the screen and inside its own room.
    void ExpectTextsInside(HudRig& rig, const std::vector<sdl::HudItem>& items) {
        const SDL_Rect screen{0, 0, rig.View().w, rig.View().h};
        for (const sdl::HudItem& i : items) {
            if (i.kind != sdl::HudItem::Kind::Text) {
                if (i.role != "playable" && i.role != "match" && i.role != "last-move") {
                    EXPECT_TRUE(Within(i.rect, screen)) << i.role << " " << RectText(i.rect);
                }
                continue;
            }
            SDL_Rect r = rig.TextRect(i);
            EXPECT_TRUE(Within(r, screen)) << i.role << " \"" << i.text << "\" at " << RectText(r);
            EXPECT_LE(r.w, i.rect.w) << i.role << " \"" << i.text << "\" is wider than its room";
        }
    }
};

std::set<std::string> Roles(const std::vector<sdl::HudItem>& items) {
    std::set<std::string> out;
    for (const auto& i : items) out.insert(i.role);
    return out;
}

TEST_P(TableHudTest, ShowsTheTableAtAGlanceOnTheLocalTurn) {
    HudRig rig(GetParam().w, GetParam().h);
    EnterTable({ShownDeal()});
    RunToPlay();
    engine->RunFor(0.5_s);
    auto items = rig.Draw(*engine);
    rig.Keep("hud-" + std::to_string(rig.W()) + "x" + std::to_string(rig.H()));
    std::set<std::string> roles = Roles(items);
    for (const char* want : {"score1", "score2", "deck", "clock", "playable", "match"})
        EXPECT_TRUE(roles.count(want)) << "no " << want;
    EXPECT_FALSE(roles.count("panel")) << "no result panel while the game is played";
    int playable = 0;
    for (const auto& i : items) playable += i.role == "playable" ? 1 : 0;
    EXPECT_EQ(playable, 5) << "the five hand cards whose month lies on the floor";
    for (const auto& i : items) {
        if (i.role == "score1") {
            EXPECT_EQ(i.text, "Score 0 · Go/Stop at 5");
        } else if (i.role == "deck") {
            EXPECT_EQ(i.text, "Deck 22");
        } else if (i.role == "clock") {
            EXPECT_EQ(i.text.rfind("Your turn · ", 0), 0u) << i.text;
        }
    }
    ExpectTextsInside(rig, items);
}

TEST_P(TableHudTest, WarnsInTheLastTenSecondsBeforeTheIdleRule) {
    HudRig rig(GetParam().w, GetParam().h);
    EnterTable({ShownDeal()});
    RunToPlay();
    engine->RunFor(23_s);  // nobody plays: the idle rule takes the player back at 31 s
    ASSERT_EQ(engine->ActiveScreen(), "Pelmora");
    auto items = rig.Draw(*engine);
    bool warned = false;
    for (const auto& i : items)
        if (i.role == "clock-warning") {
            warned = true;
            EXPECT_EQ(i.text, "Back to the title in " + std::to_string(31 - gm->TurnTime()) + " s: play a card");
            EXPECT_GT(i.color.r, 0.9f);
            EXPECT_LT(i.color.g, 0.5f) << "the warning is red";
        }
    EXPECT_TRUE(warned);
    ExpectTextsInside(rig, items);
}

TEST_P(TableHudTest, ResultPanelExplainsTheSettlementUntilTheNextDeal) {
    HudRig rig(GetParam().w, GetParam().h);
    EnterTable({PanelDeal()});
    RunToPlay();
    gm->UserName2 = "컴퓨터 상대 (아주 긴 이름의 상대 플레이어)";
    ASSERT_NO_FATAL_FAILURE(Settle(rig));
    ASSERT_TRUE(rig.Hud().Panel().has_value());
    auto items = rig.Draw(*engine);
    rig.Keep("result-panel-" + std::to_string(rig.W()) + "x" + std::to_string(rig.H()));
    std::vector<std::string> shown;
    SDL_Rect panel{};
    for (const auto& i : items) {
        if (i.role == "panel-line") shown.push_back(i.text);
        if (i.role == "panel") panel = i.rect;
    }
    EXPECT_EQ(shown, rig.Hud().Panel()->Lines());
    ASSERT_GE(shown.size(), 16u);
    EXPECT_EQ(shown[0], "You win by Stop");
    EXPECT_TRUE(Within(panel, {0, 0, rig.View().w, rig.View().h})) << RectText(panel);
    for (const auto& i : items)
        if (i.role == "panel-line") {
            EXPECT_TRUE(Within(rig.TextRect(i), panel)) << i.text;
        }
    ExpectTextsInside(rig, items);
    // The panel is drawn: its middle is the panel's dark blue, not the felt.
    Px mid = PixelAt(rig.Surface(), rig.View().x + panel.x + panel.w / 2 + panel.w / 3, rig.View().y + panel.y + panel.h / 2);
    EXPECT_LT(mid.g, 60);
    EXPECT_GT(mid.b, mid.g);
    // Until the next deal.
    ASSERT_TRUE(RunUntil([&] { return gm->FirstStart == 1 || gm->FirstStart == 2; }, 20_s));
    rig.Hud().OnDeal(*gm);
    EXPECT_FALSE(Roles(rig.Draw(*engine)).count("panel"));
}

TEST_P(TableHudTest, NothingIsDrawnInTheLetterboxButTheBanner) {
    HudRig rig(GetParam().w, GetParam().h);
    EnterTable({PanelDeal()});
    RunToPlay();
    ASSERT_NO_FATAL_FAILURE(Settle(rig));
    // A long text in the message box and a toast near the edge too.
    gm->ChatMsgSet(std::string(200, 'W'));
    for (bool banner : {false, true}) {
        sdl::FrameInput f = rig.Frame(*engine, banner);
        rig.Draw(*engine, banner);
        const sdl::Viewport& v = rig.View();
        SDL_Rect ad = sdl::SceneRenderer::BannerRect(v, rig.W(), rig.H());
        int lit = 0;
        for (int y = 0; y < rig.H(); ++y)
            for (int x = 0; x < rig.W(); ++x) {
                if (v.Contains(static_cast<float>(x), static_cast<float>(y))) continue;
                if (banner && x >= ad.x && y >= ad.y && x < ad.x + ad.w && y < ad.y + ad.h) continue;
                Px p = PixelAt(rig.Surface(), x, y);
                if (p.r || p.g || p.b) ++lit;
            }
        EXPECT_EQ(lit, 0) << "pixels lit in the bars" << (banner ? " beside the banner" : "");
        (void)f;
    }
}

TEST_P(TableHudTest, EveryLabelStaysInsideItsArea) {
    HudRig rig(GetParam().w, GetParam().h);
    EnterTable({PanelDeal()});
    RunToPlay();
    gm->UserName1 = "Wolfeschlegelsteinhausenbergerdorff the Second";
    gm->ChatMsgSet("Wolfeschlegelsteinhausenbergerdorff :  Score = 12\n 2 Go = 14 (+2)\n Shake = 28 (x2)\n GPoint = 448 "
                   "(Light) (Fool) (Skin) (uGo)");
    gm->Changed();
    engine->Step();
    // A Go question with the longest score text the turn change writes.
    auto record = std::make_shared<DialogDataGo>(
        "-  Go or Stop - Wolfeschlegelsteinhausenbergerdorff the Second",
        " Score = 12\n 2 Go = 14 (+2)\n Shake = 28 (x2)\n GPoint = 448 (Light) (Fool) (Skin) (uGo)", nullptr);
    DialogManager::Instance().Push(record);
    rig.Draw(*engine);
    rig.Keep("labels-" + std::to_string(rig.W()) + "x" + std::to_string(rig.H()));
    const SDL_Rect screen{0, 0, rig.View().w, rig.View().h};
    int checked = 0;
    for (TextLabel* l : engine->FindObjectsOfType<TextLabel>()) {
        if (!l->gameObject()->ActiveInHierarchy() || l->text.empty()) continue;
        auto fit = sdl::SceneRenderer::FitLabel(*engine, *l, [&](const std::string& t, int p) { return rig.Text().Measure(t, p); });
        SDL_Rect area = sdl::SceneRenderer::LabelArea(*engine, *l);
        SCOPED_TRACE(l->gameObject()->Name() + ": " + l->text);
        EXPECT_TRUE(Within(fit.rect, area)) << RectText(fit.rect) << " in " << RectText(area);
        EXPECT_TRUE(Within(fit.rect, screen)) << RectText(fit.rect);
        ++checked;
    }
    EXPECT_GE(checked, 10);
    // The buttons' captions too (the card choice's name the card they take).
    for (Button* b : engine->FindObjectsOfType<Button>()) {
        if (!b->gameObject()->ActiveInHierarchy() || b->caption.empty()) continue;
        SDL_Rect r{};
        sdl::ScreenRect sr = sdl::RectOf(*engine, *b->gameObject(), b->size);
        r = {static_cast<int>(sr.x), static_cast<int>(sr.y), static_cast<int>(sr.w), static_cast<int>(sr.h)};
        EXPECT_TRUE(Within(r, screen)) << b->caption;
    }
}

TEST_P(TableHudTest, TheServiceCountsLieWhereNothingElseIs) {
    HudRig rig(GetParam().w, GetParam().h);
    EnterTable({ShownDeal()});
    RunToPlay();
    UIManager* ui = engine->FindObjectOfType<UIManager>();
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(ui->StatButton, nullptr);
    // As online play shows them, with long counts.
    ui->StatButton->text = "1234 / 56789 Games";
    for (GameObject* o = ui->StatButton->gameObject(); o; o = o->Parent()) o->SetActive(true);
    sdl::TableHud::PlaceServiceCounts(*engine);
    engine->Step();
    const std::vector<sdl::HudItem> items = rig.Draw(*engine);
    rig.Keep("service-counts-" + std::to_string(rig.W()) + "x" + std::to_string(rig.H()));
    auto measure = [&](const std::string& t, int p) { return rig.Text().Measure(t, p); };
    const SDL_Rect counts = sdl::SceneRenderer::FitLabel(*engine, *ui->StatButton, measure).rect;
    const SDL_Rect screen{0, 0, rig.View().w, rig.View().h};
    EXPECT_TRUE(Within(counts, screen)) << RectText(counts);
    auto snap = [](const sdl::ScreenRect& r) {
        return SDL_Rect{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w), static_cast<int>(r.h)};
    };
    auto expectApart = [&](const SDL_Rect& other, const std::string& what) {
        SDL_Rect both{};
        EXPECT_FALSE(SDL_IntersectRect(&counts, &other, &both))
            << "the counts at " << RectText(counts) << " lie on " << what << " at " << RectText(other);
    };
    int others = 0;
    for (SpriteRenderer* sp : engine->FindObjectsOfType<SpriteRenderer>()) {
        if (!sp->gameObject()->ActiveInHierarchy() || !sp->visible || sp->sprite < 0 || sp->layer == "Back") continue;
        expectApart(snap(sdl::RectOf(*engine, *sp->gameObject(), sp->size)), "the picture " + sp->gameObject()->Name());
        ++others;
    }
    for (Button* b : engine->FindObjectsOfType<Button>()) {
        if (!b->gameObject()->ActiveInHierarchy()) continue;
        expectApart(snap(sdl::RectOf(*engine, *b->gameObject(), b->size)), "the button " + b->gameObject()->Name());
        ++others;
    }
    for (TextLabel* l : engine->FindObjectsOfType<TextLabel>()) {
        if (l == ui->StatButton || !l->gameObject()->ActiveInHierarchy() || l->text.empty()) continue;
        expectApart(sdl::SceneRenderer::FitLabel(*engine, *l, measure).rect, "the label " + l->gameObject()->Name());
        ++others;
    }
    for (const sdl::HudItem& i : items) {
        expectApart(i.kind == sdl::HudItem::Kind::Text ? rig.TextRect(i) : i.rect, "the overlay's " + i.role);
        ++others;
    }
    EXPECT_GE(others, 30) << "the table was not on screen";
}

INSTANTIATE_TEST_SUITE_P(Sizes, TableHudTest, ::testing::Values(WindowSize{1280, 720}, WindowSize{900, 600}), SizeName);

// ---------------------------------------------------------------- the card choice by mouse

using CardChoiceClick = TableFixture;

TEST_F(CardChoiceClick, AClickOnAFloorCardPictureAnswersTheQuestion) {
    HudRig rig(1280, 720);
    EnterTable({ShownDeal()});
    RunToPlay();
    engine->RunFor(0.5_s);
    for (bool firstPicture : {true, false}) {
        SCOPED_TRACE(firstPicture ? "the first picture" : "the second picture");
        Reply<bool> reply = gm->Ask(CardChoice{CardById(0), CardById(1)});
        rig.Draw(*engine);
        GameObject* card = engine->Find(firstPicture ? "Canvas/DialogSelect/Window/Card1"
                                                     : "Canvas/DialogSelect/Window/Card2");
        ASSERT_NE(card, nullptr);
        Vec2 at = sdl::RectOf(*engine, *card, card->GetComponent<SpriteRenderer>()->size).Center();
        Widget* top = sdl::TopWidgetAt(*engine, at);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->gameObject()->Name(), "Pick");
        // The picture shows the card it stands for: the second card of the slot first.
        EXPECT_EQ(card->GetComponent<SpriteRenderer>()->sprite, firstPicture ? 1 : 0);
        // A click in the window, through the input's own path.
        sdl::InputRouter input(*engine);
        input.SetViewport(rig.View());
        Vec2 w = sdl::ScreenToWindow(rig.View(), at);
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = static_cast<int>(w.x);
            e.button.y = static_cast<int>(w.y);
            input.Handle(e);
        }
        engine->Step();
        ASSERT_TRUE(reply.Delivered());
        EXPECT_EQ(reply.Value(), firstPicture) << "OK takes the first picture, Cancel the second";
        EXPECT_EQ(sdl::ShownDialogWindow(*engine), nullptr);
    }
}

// ---------------------------------------------------------------- idle

using IdleFrames = TableFixture;

TEST_F(IdleFrames, WaitingForAMoveChangesThePictureOnlyWhenTheClockTicks) {
    HudRig rig(1280, 720);
    struct Steady {
        Steady() { CSpriteFadeEffect::SetSteady(true); }  // as the desktop game has them
        ~Steady() { CSpriteFadeEffect::SetSteady(false); }
    } steady;
    EnterTable({ShownDeal()});
    RunToPlay();
    engine->RunFor(1_s);
    sdl::FrameGate gate;
    int drawn = 0;
    const int frames = 5 * 60;  // five seconds of waiting at 60 frames a second
    for (int i = 0; i < frames; ++i) {
        engine->Step();
        sdl::FrameInput f = rig.Frame(*engine);
        auto items = rig.Hud().Build(*engine);
        std::uint64_t print = sdl::SceneRenderer::Fingerprint(*engine, f) ^ (sdl::TableHud::Fingerprint(items) * 31);
        if (gate.NeedsDraw(print)) ++drawn;
    }
    ASSERT_EQ(gm->CurTurn, PLAYERTURN);
    // The first frame and one for each second of the turn clock (the plate and the cue show it).
    EXPECT_GE(drawn, 5);
    EXPECT_LE(drawn, 7);
    EXPECT_EQ(gate.Drawn() + gate.Skipped(), static_cast<std::uint64_t>(frames));
}

TEST_F(IdleFrames, AnyChangeOnScreenChangesTheFingerprint) {
    HudRig rig(1280, 720);
    EnterTable({ShownDeal()});
    RunToPlay();
    engine->RunFor(0.5_s);
    gm->SetTimeStop(true);
    engine->Step();
    sdl::FrameInput f = rig.Frame(*engine);
    const std::uint64_t still = sdl::SceneRenderer::Fingerprint(*engine, f);
    EXPECT_EQ(sdl::SceneRenderer::Fingerprint(*engine, f), still) << "the same scene, the same print";
    GameObject* card = CardById(2)->gameObject();
    const Vec3 at = card->Position();
    card->SetPosition({at.x + 0.01f, at.y, at.z});
    EXPECT_NE(sdl::SceneRenderer::Fingerprint(*engine, f), still) << "a card moved";
    card->SetPosition(at);
    EXPECT_EQ(sdl::SceneRenderer::Fingerprint(*engine, f), still);
    TextLabel* plate = gm->DnPoint->GetChild(0)->GetComponent<TextLabel>();
    const std::string text = plate->text;
    plate->text += "0";
    EXPECT_NE(sdl::SceneRenderer::Fingerprint(*engine, f), still) << "a label changed";
    plate->text = text;
    sdl::UiState ui;
    ui.hovered = engine->Find("Canvas/GameArea/BT_GameMenu")->GetComponent<Button>();
    f.ui = &ui;
    EXPECT_NE(sdl::SceneRenderer::Fingerprint(*engine, f), still) << "the mouse is over a button";
    f.ui = nullptr;
    f.toasts.push_back({"1 Go", 1000, 150, 1});
    EXPECT_NE(sdl::SceneRenderer::Fingerprint(*engine, f), still) << "a toast";
    f.toasts.clear();
    engine->Find("Canvas/GameArea")->SetActive(false);
    EXPECT_NE(sdl::SceneRenderer::Fingerprint(*engine, f), still) << "the plates are hidden";
}

TEST_F(IdleFrames, ButtonsAreDrawnOnceAndCopiedTheSame) {
    HudRig rig(1280, 720);
    EnterTable({ShownDeal()});
    RunToPlay();
    gm->SetTimeStop(true);
    engine->Step();
    rig.Draw(*engine);
    SDL_Surface* first = SDL_DuplicateSurface(rig.Surface());
    const std::size_t cached = rig.Scene().CachedButtons();
    EXPECT_GE(cached, 4u) << "the menu, exit and name-plate buttons";
    rig.Draw(*engine);
    EXPECT_EQ(rig.Scene().CachedButtons(), cached) << "the same buttons, no new pictures";
    int differing = 0;
    for (int y = 0; y < rig.H(); ++y)
        for (int x = 0; x < rig.W(); ++x) {
            Px a = PixelAt(first, x, y), b = PixelAt(rig.Surface(), x, y);
            differing += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
        }
    EXPECT_EQ(differing, 0) << "a copied button looks as the one drawn";
    // A button whose look changes gets a picture of its new look.
    gm->DnName->GetComponent<Button>()->colors.normalColor = Color(0.2f, 0.9f, 0.3f, 1);
    rig.Draw(*engine);
    EXPECT_EQ(rig.Scene().CachedButtons(), cached + 1);
    SDL_FreeSurface(first);
}

TEST(FrameGate, DrawsTheFirstFrameAndEachChangeOnly) {
    sdl::FrameGate gate;
    EXPECT_TRUE(gate.NeedsDraw(7));
    EXPECT_FALSE(gate.NeedsDraw(7));
    EXPECT_FALSE(gate.NeedsDraw(7));
    EXPECT_TRUE(gate.NeedsDraw(8));
    gate.Invalidate();
    EXPECT_TRUE(gate.NeedsDraw(8)) << "lost pixels are drawn again";
    EXPECT_FALSE(gate.NeedsDraw(8));
    EXPECT_EQ(gate.Drawn(), 3u);
    EXPECT_EQ(gate.Skipped(), 3u);
    // Waiting: until the engine's next due time, within the frame and the longest wait.
    EXPECT_NEAR(sdl::FrameGate::IdleWait(10.0, 10.02, 0.016, 0.05), 0.02, 1e-9);
    EXPECT_DOUBLE_EQ(sdl::FrameGate::IdleWait(10.0, 10.001, 0.016, 0.05), 0.016);
    EXPECT_DOUBLE_EQ(sdl::FrameGate::IdleWait(10.0, Engine::kNever, 0.016, 0.05), 0.05);
}

}  // namespace
}  // namespace pelmora::testing
