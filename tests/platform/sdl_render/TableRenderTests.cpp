// What a player sees of a dealt table: every hand and floor card at its place with its face, the
// hint marks under the hand, the name plates' texts and colours, a dialog drawn modally on top,
// the letterbox and the toasts. Frames are drawn by SDL's software renderer into a surface and
// compared, pixel by pixel, with the pictures and texts drawn on their own.
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "desktop/GamePictures.h"
#include "platform/sdl/render/RichText.h"
#include "platform/sdl/render/SceneQuery.h"
#include "tests/platform/sdl_render/RenderRig.h"
#include "tests/support/TableFixture.h"

namespace pelmora::testing {
namespace {

SDL_Rect Snap(const sdl::ScreenRect& r, const sdl::Viewport& v) {
    int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
    int x1 = static_cast<int>(std::lround(r.x + r.w)), y1 = static_cast<int>(std::lround(r.y + r.h));
    return {x0 + v.x, y0 + v.y, x1 - x0, y1 - y0};
}

bool Inside(const SDL_Rect& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

// A deal with two cards of January on the floor (they share a slot) and a hand of which five
// cards have their month on the floor: 2, 9, 13, 17, 21.
Deal ShownDeal() {
    Deal d;
    d.floor = {0, 1, 8, 12, 16, 20, 24, 28};
    d.mine = {2, 4, 9, 13, 17, 21, 33, 36, 40, 44};
    return d;
}
const std::set<int> kPlayable = {2, 9, 13, 17, 21};

class TableRender : public TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        EnterTable({ShownDeal()});
        RunToPlay();
        // Let the opening's last tweens and the plates settle.
        engine->RunFor(0.5_s);
    }

    // Everything drawn after the card: later pictures (by layer and order), widgets and texts.
    std::vector<SDL_Rect> Occluders(RenderRig& rig, const GameObject& card) {
        std::vector<SDL_Rect> out;
        auto* mine = card.GetComponent<SpriteRenderer>();
        int rank = sdl::SceneRenderer::LayerRank(mine->layer);
        const auto& v = rig.View();
        for (SpriteRenderer* s : engine->FindObjectsOfType<SpriteRenderer>()) {
            const GameObject* o = s->gameObject();
            if (o == &card || !o->ActiveInHierarchy() || !s->visible || s->sprite < 0) continue;
            int r = sdl::SceneRenderer::LayerRank(s->layer);
            if (sdl::OnWidget(*o) || r > rank || (r == rank && s->order >= mine->order))
                out.push_back(Snap(sdl::RectOf(*engine, *o, s->size), v));
        }
        for (Widget* w : engine->FindObjectsOfType<Widget>())
            if (w->gameObject()->ActiveInHierarchy()) out.push_back(Snap(sdl::RectOf(*engine, *w->gameObject(), w->size), v));
        for (TextLabel* l : engine->FindObjectsOfType<TextLabel>()) {
            if (!l->gameObject()->ActiveInHierarchy() || l->text.empty()) continue;
            SDL_Point size = rig.Text().Measure(l->text, sdl::SceneRenderer::LabelPixelHeight(*engine, *l));
            SDL_Rect r = sdl::SceneRenderer::LabelRect(*engine, *l, size.x, size.y);
            out.push_back({r.x + v.x - 2, r.y + v.y - 2, r.w + 4, r.h + 4});
        }
        return out;
    }

    // Compares the visible part of a card on screen with its face drawn on its own (tinted as the card is).
    void ExpectFaceShown(RenderRig& rig, Card* c, const char* where) {
        SCOPED_TRACE(std::string(where) + " card " + std::to_string(c->Index));
        const GameObject& o = *c->gameObject();
        auto* pic = o.GetComponent<SpriteRenderer>();
        SDL_Rect r = Snap(sdl::RectOf(*engine, o, pic->size), rig.View());
        ASSERT_GT(r.w, 10);
        // The card is shown with the picture drawn ahead for its size, not rescaled.
        sdl::PictureCache::Pick pick = rig.Pictures().Choose(c->Index, r.w, r.h);
        ASSERT_LE(std::abs(pick.w - r.w), 1);
        ASSERT_LE(std::abs(pick.h - r.h), 1);
        r.w = pick.w;
        r.h = pick.h;
        SDL_Surface* face = sdl::DrawGamePicture(c->Index, r.w, r.h);
        ASSERT_NE(face, nullptr);
        SDL_SetSurfaceColorMod(face, static_cast<Uint8>(pic->color.r * 255), static_cast<Uint8>(pic->color.g * 255),
                               static_cast<Uint8>(pic->color.b * 255));
        std::vector<SDL_Rect> occluders = Occluders(rig, o);
        int compared = 0;
        double diff = MeanDifference(rig.Surface(), r.x, r.y, face, [&](int x, int y) {
            return std::none_of(occluders.begin(), occluders.end(), [&](const SDL_Rect& q) { return Inside(q, x, y); });
        }, compared);
        EXPECT_GE(compared, r.w * r.h / 8) << "too little of the card is in sight to be recognised";
        EXPECT_LT(diff, 3.0) << "the pixels at the card's place are not its face";
        SDL_FreeSurface(face);
    }

    std::vector<Card*> HandCards() {
        std::vector<Card*> out;
        for (int i = 0; i < 10; ++i)
            if (Card* c = gm->CardIn(gm->HandSlot(PLAYERTURN, i))) out.push_back(c);
        return out;
    }

    TextLabel* PlateLabel(GameObject* plate) { return plate->GetChild(0)->GetComponent<TextLabel>(); }
};

TEST_F(TableRender, EveryHandAndFloorCardShowsItsFaceAtItsPlace) {
    RenderRig rig;
    rig.Draw(*engine);
    rig.Keep("dealt-table");
    ASSERT_EQ(HandCards().size(), 10u);
    for (Card* c : HandCards()) ExpectFaceShown(rig, c, "hand");
    ASSERT_EQ(gm->BadakCards().size(), 8u);
    for (Card* c : gm->BadakCards()) ExpectFaceShown(rig, c, "floor");
}

TEST_F(TableRender, LetterboxedWindowKeepsTheTableAt16To9) {
    RenderRig rig(1000, 800);  // taller than 16:9: bars above and below
    ASSERT_EQ(rig.View().h, 562);
    ASSERT_EQ(rig.View().y, 119);
    rig.Draw(*engine);
    for (int x : {10, 500, 990}) {
        Rgba top = rig.At(x, 50), bottom = rig.At(x, 760);
        EXPECT_EQ(top.r + top.g + top.b, 0) << "the bar above the table is not empty";
        EXPECT_EQ(bottom.r + bottom.g + bottom.b, 0) << "the bar below the table is not empty";
    }
    for (Card* c : HandCards()) ExpectFaceShown(rig, c, "letterboxed hand");
}

TEST_F(TableRender, HintMarksShowWhichHandCardsMatchTheFloor) {
    RenderRig rig;
    rig.Draw(*engine);
    SDL_Surface* withMarks = rig.Snapshot();
    ASSERT_TRUE(gm->MyHint->ActiveInHierarchy());
    gm->MyHint->SetActive(false);
    rig.Draw(*engine);
    SDL_Surface* without = rig.Snapshot();
    gm->MyHint->SetActive(true);

    std::set<int> shownPlayable;
    for (int i = 0; i < 10; ++i) {
        Card* c = gm->CardIn(gm->HandSlot(PLAYERTURN, i));
        GameObject* marker = gm->MyHint->GetChild(i);
        auto* pic = marker->GetComponent<SpriteRenderer>();
        SDL_Rect r = Snap(sdl::RectOf(*engine, *marker, pic->size), rig.View());
        sdl::PictureCache::Pick pick = rig.Pictures().Choose(pic->sprite, r.w, r.h);
        ASSERT_LE(std::abs(pick.w - r.w), 1);
        r.w = pick.w;
        r.h = pick.h;
        SCOPED_TRACE("hint mark under card " + std::to_string(c->Index));
        // The mark as it should look over the table, for either kind of mark.
        // Marks may blink: their tint at this frame is part of how they look.
        auto tint = [&](Rgba p) {
            auto k = [](int v, float f) { return (v * static_cast<int>(f * 255 + 0.5f) + 127) / 255; };
            return Rgba{k(p.r, pic->color.r), k(p.g, pic->color.g), k(p.b, pic->color.b), k(p.a, pic->color.a)};
        };
        double best[2] = {0, 0};
        for (int kind = 0; kind < 2; ++kind) {
            SDL_Surface* mark = sdl::DrawGamePicture(kind == 0 ? kPicHintPlayable : kPicHintNone, r.w, r.h);
            ASSERT_NE(mark, nullptr);
            long long sum = 0;
            for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x) {
                    Rgba want = Over(tint(PixelOf(mark, x, y)), PixelOf(without, r.x + x, r.y + y));
                    Rgba got = PixelOf(withMarks, r.x + x, r.y + y);
                    sum += std::abs(want.r - got.r) + std::abs(want.g - got.g) + std::abs(want.b - got.b);
                }
            best[kind] = static_cast<double>(sum) / (3.0 * r.w * r.h);
            SDL_FreeSurface(mark);
        }
        double drawn = std::min(best[0], best[1]);
        EXPECT_LT(drawn, 2.0) << "no mark is drawn under the card";
        if (best[0] < best[1]) shownPlayable.insert(c->Index);
    }
    EXPECT_EQ(shownPlayable, kPlayable);
    SDL_FreeSurface(withMarks);
    SDL_FreeSurface(without);
}

// The six texts beside the hands, compared with the same texts drawn on their own over the table.
TEST_F(TableRender, NamePlatesShowTheirTexts) {
    for (int lang : {1, 2}) {
        SCOPED_TRACE("language " + std::to_string(lang));
        gm->m_Lang = lang;
        gm->Changed();  // the plates follow what the table says has changed
        engine->Step();
        RenderRig rig;
        rig.Draw(*engine);
        if (lang == 2) rig.Keep("name-plates-korean");
        SDL_Surface* shown = rig.Snapshot();
        GameObject* plates[] = {gm->UpName, gm->UpPoint, gm->UpInfo, gm->DnName, gm->DnPoint, gm->DnInfo};
        std::vector<std::string> texts;
        for (GameObject* p : plates) {
            texts.push_back(PlateLabel(p)->text);
            PlateLabel(p)->text.clear();
        }
        rig.Draw(*engine);  // the same table without the texts
        SDL_Surface* blank = rig.Snapshot();
        EXPECT_EQ(sdl::StripRichText(texts[3]), "00 : " + gm->UserName1);
        EXPECT_EQ(sdl::StripRichText(texts[4]), "gp : " + std::to_string(gm->GamePoint1));
        EXPECT_NE(sdl::StripRichText(texts[5]).find(lang == 2 ? "흔듦" : "Shake"), std::string::npos);
        for (std::size_t i = 0; i < 6; ++i) {
            TextLabel* label = PlateLabel(plates[i]);
            SCOPED_TRACE(plates[i]->Name() + ": " + texts[i]);
            // Drawn as fitted into the screen: a plate's text never runs past the window's edge.
            label->text = texts[i];  // fitted as it was drawn
            auto fit = sdl::SceneRenderer::FitLabel(*engine, *label,
                                                    [&](const std::string& t, int p) { return rig.Text().Measure(t, p); });
            label->text.clear();
            EXPECT_EQ(fit.text, texts[i]) << "a plate's text is drawn whole";
            int px = fit.px;
            sdl::TextAlign align = label->align == TextLabel::Align::Left ? sdl::TextAlign::Left : sdl::TextAlign::Center;
            SDL_Surface* alone = rig.Text().RenderSurface(texts[i], px, label->color, false, align);
            ASSERT_NE(alone, nullptr);
            SDL_Rect r{fit.rect.x, fit.rect.y, alone->w, alone->h};
            r.x += rig.View().x;
            r.y += rig.View().y;
            EXPECT_LE(r.x + r.w, rig.View().x + rig.View().w) << "the text runs past the table's right edge";
            long long sum = 0;
            int ink = 0, green = 0;
            for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x) {
                    Rgba want = Over(PixelOf(alone, x, y), PixelOf(blank, r.x + x, r.y + y));
                    Rgba got = PixelOf(shown, r.x + x, r.y + y);
                    sum += std::abs(want.r - got.r) + std::abs(want.g - got.g) + std::abs(want.b - got.b);
                    Rgba under = PixelOf(blank, r.x + x, r.y + y);
                    if (std::abs(got.r - under.r) + std::abs(got.g - under.g) + std::abs(got.b - under.b) > 150) ++ink;
                    if (got.g > 140 && got.r < 90 && got.b < 90) ++green;
                }
            EXPECT_LT(static_cast<double>(sum) / (3.0 * r.w * r.h), 2.0) << "the drawn text is not the plate's text";
            EXPECT_GT(ink, 20) << "nothing legible is drawn";
            if (i == 2 || i == 5) {
                // The counts are green and the colour tags are not drawn as text.
                EXPECT_GT(green, 10);
                EXPECT_LT(alone->w, rig.Text().Measure(texts[i], px, false, false).x * 4 / 5);
            }
            SDL_FreeSurface(alone);
        }
        for (std::size_t i = 0; i < 6; ++i) PlateLabel(plates[i])->text = texts[i];
        SDL_FreeSurface(shown);
        SDL_FreeSurface(blank);
    }
}

TEST(NanumFont, HasTheKoreanGlyphsOfTheTable) {
    std::string path = sdl::TextRenderer::FindFont(false);
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(TTF_Init(), 0);
    TTF_Font* f = TTF_OpenFont(path.c_str(), 20);
    ASSERT_NE(f, nullptr) << path;
    for (Uint32 ch : {0xACE0u /* 고 */, 0xBED1u /* 뻑 */, 0xD754u /* 흔 */, 0xB4E6u /* 듦 */, 0xD55Cu /* 한 */})
        EXPECT_TRUE(TTF_GlyphIsProvided32(f, ch)) << std::hex << ch;
    TTF_CloseFont(f);
    TTF_Quit();
}

// The plate of the side to move is tinted cyan, the other white (a grey panel under white light).
TEST_F(TableRender, PlateOfTheSideToMoveIsCyan) {
    for (TurnType turn : {PLAYERTURN, OTHERTURN}) {
        SCOPED_TRACE(TurnName(turn));
        gm->CurTurn = turn;
        gm->Changed();
        engine->Step();
        RenderRig rig;
        rig.Draw(*engine);
        for (GameObject* plate : {gm->UpName, gm->DnName}) {
            auto* b = plate->GetComponent<Button>();
            SDL_Rect r = Snap(sdl::RectOf(*engine, *plate, b->size), rig.View());
            Rgba p = rig.At(r.x + r.w - 4, r.y + r.h / 2);  // past the end of the text
            bool moving = (plate == gm->DnName) == (turn == PLAYERTURN);
            SCOPED_TRACE(plate->Name());
            if (moving) {
                EXPECT_LT(p.r, 25);
                EXPECT_GT(p.g, 70);
                EXPECT_GT(p.b, 70);
            } else {
                EXPECT_GT(p.r, 70);
                EXPECT_LT(std::abs(p.r - p.g), 12);
                EXPECT_LT(std::abs(p.g - p.b), 12);
            }
        }
    }
}

TEST_F(TableRender, DialogIsDrawnModallyOverADimmedTable) {
    RenderRig rig;
    rig.Draw(*engine);
    SDL_Surface* before = rig.Snapshot();
    gm->BT_GameMenu();  // the table's menu button asks to leave
    GameObject* window = sdl::ShownDialogWindow(*engine);
    ASSERT_NE(window, nullptr);
    rig.Draw(*engine);
    rig.Keep("dialog-on-table");
    auto* panel = window->GetComponent<Image>();
    SDL_Rect w = Snap(sdl::RectOf(*engine, *window, panel->size), rig.View());
    Rgba shade{0, 0, 0, static_cast<int>(sdl::SceneRenderer::kModalShade.a * 255 + 0.5f)};

    // Outside the window: the table as before, only darker. Under the hand and at the plates too.
    std::vector<SDL_Point> outside;
    for (Card* c : HandCards()) {
        Vec2 p = engine->WorldToScreen(c->gameObject()->Position());
        outside.push_back({static_cast<int>(p.x), static_cast<int>(p.y)});
    }
    outside.push_back({10, 10});
    outside.push_back({rig.View().w - 10, rig.View().h / 2});
    for (SDL_Point p : outside) {
        ASSERT_FALSE(Inside(w, p.x, p.y));
        Rgba want = Over(shade, PixelOf(before, p.x, p.y)), got = rig.At(p.x, p.y);
        EXPECT_NEAR(got.r, want.r, 2);
        EXPECT_NEAR(got.g, want.g, 2);
        EXPECT_NEAR(got.b, want.b, 2);
    }
    // Inside: the window's own panel covers the table (a corner away from its texts and buttons).
    Rgba panelColor{static_cast<int>(panel->color.r * 255 + .5f), static_cast<int>(panel->color.g * 255 + .5f),
                    static_cast<int>(panel->color.b * 255 + .5f), static_cast<int>(panel->color.a * 255 + .5f)};
    for (SDL_Point p : {SDL_Point{w.x + 8, w.y + 8}, SDL_Point{w.x + w.w - 8, w.y + w.h - 8}}) {
        Rgba want = Over(panelColor, Over(shade, PixelOf(before, p.x, p.y))), got = rig.At(p.x, p.y);
        EXPECT_NEAR(got.r, want.r, 3);
        EXPECT_NEAR(got.g, want.g, 3);
        EXPECT_NEAR(got.b, want.b, 3);
    }
    // Its title and both buttons are drawn on the panel, not under it.
    auto* title = window->Find("Title")->GetComponent<TextLabel>();
    EXPECT_EQ(title->text, "-  Goto Menu  -");
    SDL_Point size = rig.Text().Measure(title->text, sdl::SceneRenderer::LabelPixelHeight(*engine, *title));
    SDL_Rect t = sdl::SceneRenderer::LabelRect(*engine, *title, size.x, size.y);
    int bright = 0;
    for (int y = t.y; y < t.y + t.h; ++y)
        for (int x = t.x; x < t.x + t.w; ++x)
            if (Rgba p = rig.At(x + rig.View().x, y + rig.View().y); p.r > 200 && p.g > 200 && p.b > 200) ++bright;
    EXPECT_GT(bright, 40) << "the dialog's title is not drawn";
    for (const char* name : {"OK", "Cancel"}) {
        GameObject* button = window->Find(name);
        SDL_Rect b = Snap(sdl::RectOf(*engine, *button, button->GetComponent<Button>()->size), rig.View());
        Rgba p = rig.At(b.x + 3, b.y + b.h / 2);
        Rgba onPanel = Over(panelColor, Over(shade, PixelOf(before, b.x + 3, b.y + b.h / 2)));
        EXPECT_GT(std::abs(p.r - onPanel.r) + std::abs(p.g - onPanel.g) + std::abs(p.b - onPanel.b), 60) << name;
    }
    SDL_FreeSurface(before);
}

TEST_F(TableRender, ToastsStayOnScreenAtTheirOffsets) {
    RenderRig rig;
    struct Case {
        int x, y;
    } cases[] = {{0, 0}, {1000, 150}, {1000, -250}, {-2000, 900}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y));
        rig.Draw(*engine);
        SDL_Surface* plain = rig.Snapshot();
        rig.Draw(*engine, {{"24 Score Stop", k.x, k.y, 1.0f}});
        int px = std::max(10, rig.View().h * 3 / 100);
        SDL_Point size = rig.Text().Measure("24 Score Stop", px);
        SDL_Rect box = sdl::SceneRenderer::ToastRect(rig.View(), {"", k.x, k.y, 1}, size.x + 2 * px, size.y + px);
        // Kept inside the table, and as near the asked place as that allows.
        EXPECT_GE(box.x, 0);
        EXPECT_GE(box.y, 0);
        EXPECT_LE(box.x + box.w, rig.View().w);
        EXPECT_LE(box.y + box.h, rig.View().h);
        float k720 = static_cast<float>(rig.View().h) / 1080.f;
        int wantX = rig.View().w / 2 + static_cast<int>(std::lround(k.x * k720)) - box.w / 2;
        if (wantX >= 8 && wantX + box.w <= rig.View().w - 8) {
            EXPECT_EQ(box.x, wantX);
        }
        int changed = 0;
        for (int y = box.y; y < box.y + box.h; ++y)
            for (int x = box.x; x < box.x + box.w; ++x) {
                Rgba a = rig.At(x, y), b = PixelOf(plain, x, y);
                if (a.r != b.r || a.g != b.g || a.b != b.b) ++changed;
            }
        EXPECT_GT(changed, box.w * box.h * 9 / 10) << "the toast's box is not drawn at its place";
        SDL_FreeSurface(plain);
    }
}

}  // namespace
}  // namespace pelmora::testing
