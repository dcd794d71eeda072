/*
 * Turns the state of the table into a flat list of boxes, frames and texts, and paints that list.
 * Deals, moves and settlements arrive through the observer methods, which keep just the last move
 * and the result panel; everything else is read afresh from the game on each Build. List order is
 * paint order, so what must lie on top is appended later. Fingerprint hashes the same list that
 * Draw paints, which lets a caller compare two frames without painting. Text widths are needed
 * both for fitting and for placing, so they go through a cache that the const methods may change.
 */
#include "desktop/TableHud.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "desktop/screens/ScreenKit.h"
#include "dialogs/DialogTexts.h"
#include "flow/Score.h"
#include "platform/engine/Translate.h"
#include "platform/sdl/render/SceneQuery.h"
#include "platform/sdl/render/SceneRenderer.h"
#include "online/UIManager.h"
#include "table/GameManager.h"
#include "table/Timings.h"

namespace pelmora::sdl {
namespace {

// The colours carry meaning across the overlay: kPlayable stands for the local side's score, its
// playable cards and a paid win, kMuted for the other side and for secondary text.
constexpr Color kTagFill{0.03f, 0.06f, 0.05f, 0.62f};
constexpr Color kPlayable{1.0f, 0.83f, 0.18f, 1};
constexpr Color kMatch{1.0f, 0.93f, 0.55f, 0.85f};
constexpr Color kLastMove{0.35f, 0.85f, 1.0f, 0.95f};
constexpr Color kTurn{0.55f, 0.95f, 0.65f, 1};
constexpr Color kMuted{0.78f, 0.82f, 0.86f, 1};
constexpr Color kWarning{1.0f, 0.42f, 0.35f, 1};

// Two-digit and one-digit numbers read the same in every language.
std::string Num(int v) { return std::to_string(v); }

// Rounds the two edges and takes the size from them, so rectangles that share an edge still meet
// after rounding. With x 10.4 and w 5.3 the edges are 10 and 16 and the width is 6, where rounding
// w alone would give 5.
SDL_Rect Snap(const ScreenRect& r) {
    int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
    int x1 = static_cast<int>(std::lround(r.x + r.w)), y1 = static_cast<int>(std::lround(r.y + r.h));
    return {x0, y0, x1 - x0, y1 - y0};
}

SDL_Point At(const Engine& e, float x, float y) {
    Vec2 p = e.WorldToScreen({x, y, 0});
    return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
}

// Searches all cards and skips empty slots; nullptr means no card has this id, and Build then
// passes over it.
const Card* CardOfId(int id) {
    for (const Card* c : GameManager::Cards)
        if (c && c->Index == id) return c;
    return nullptr;
}

// A card without a sprite gets a stock size of 0.9 by 1.4 units. `grow` is in pixels and is added
// on each of the four sides, hence twice in width and height.
SDL_Rect CardRect(const Engine& e, const Card& c, int grow) {
    const GameObject& o = *c.gameObject();
    auto* pic = o.GetComponent<SpriteRenderer>();
    SDL_Rect r = Snap(RectOf(e, o, pic ? pic->size : Vec2{0.9f, 1.4f}));
    return {r.x - grow, r.y - grow, r.w + 2 * grow, r.h + 2 * grow};
}

// What a side still needs for the question of Go or Stop: it is asked once its score has
// reached five and risen.
std::string ScoreTag(int score) {
    // Scores 0 to 4 give 5, a score of 5 gives 6, and 7 gives 8. The sum is made in long long so
    // that adding one to the largest int can't overflow.
    const long long next = score < 5 ? 5 : static_cast<long long>(score) + 1;
    return FormatText(Tr("Score {0} · Go/Stop at {1}"), {Num(score), std::to_string(next)});
}

}  // namespace

// A new deal ends the result panel and forgets the marked cards, whose ids would otherwise mark
// cards of the new deal. Side -1 stands for no move yet.
void TableHud::OnDeal(const GameManager&) {
    panel_.reset();
    lastMove_.clear();
    lastSide_ = -1;
}

void TableHud::OnPlay(int side, int card, bool fromDeck) {
    // A hand card begins a move; the deck card turned up after it belongs to the same move.
    if (!fromDeck || side != lastSide_) lastMove_.clear();
    // If a side plays 12 from the hand and 30 is then turned up, the list is 12, 30; the next hand
    // card, whichever side plays it, starts the list again.
    lastSide_ = side;
    lastMove_.push_back(card);
}

// While this summary is held, Build treats the table as not in play, so the clock and the card
// hints disappear until OnDeal or HidePanel drops it.
void TableHud::OnSettle(const GameManager& gm, const SettleRecord& record) {
    panel_ = SummarizeSettlement(gm, record);
}

// The key joins size, weight and text, as in "20b|Deck 9" against "20|Deck 9", since each of them
// changes the width. Clock texts keep adding entries, so the cache is emptied once it passes 1024.
// The size is returned by value and so outlives such a clearing.
SDL_Point TableHud::Measure(const std::string& text, int px, bool bold) const {
    std::string key = std::to_string(px) + (bold ? "b|" : "|") + text;
    if (auto it = measured_.find(key); it != measured_.end()) return it->second;
    if (measured_.size() > 1024) measured_.clear();
    SDL_Point size = text_.Measure(text, px, bold, false);
    measured_.emplace(std::move(key), size);
    return size;
}

// Appends one text, or nothing if it is empty. The height allowed is the text's own measured
// height, so only the width of `room` can call for a smaller size; a room of zero or less counts
// as one pixel. The item keeps the fitted size, which later code must use in place of the size it
// asked for.
void TableHud::AddText(std::vector<HudItem>& out, std::string text, int px, Color c, int x, int y, int room,
                       TextAlign align, const char* role, bool bold) const {
    if (text.empty()) return;
    SDL_Point size = Measure(text, px, bold);
    px = SceneRenderer::ShrinkToFit(px, size.x, size.y, std::max(1, room), size.y);
    HudItem t;
    t.kind = HudItem::Kind::Text;
    t.rect = {x, y, room, px};
    t.color = c;
    t.text = std::move(text);
    t.px = px;
    t.align = align;
    t.bold = bold;
    t.role = role;
    out.push_back(std::move(t));
}

// Gives an empty list unless the table screen is active with a live manager and a visible game
// area. Table items come first and the result panel last, so that the panel's shade covers them.
std::vector<HudItem> TableHud::Build(const Engine& engine) const {
    std::vector<HudItem> out;
    GameManager* gm = GameManager::m_Instance;
    if (!gm || gm->IsDestroyed() || engine.ActiveScreen() != "Pelmora") return out;
    GameObject* gameArea = engine.Find("Canvas/GameArea");
    if (!gameArea || !gameArea->ActiveInHierarchy()) return out;
    const int W = engine.Screen().width, H = engine.Screen().height;
    const float unit = PixelsPerUnit(engine);
    // Table units to pixels, with a floor of 7 to keep glyphs from vanishing in a small window: at
    // 100 pixels per unit 0.27 gives 27, at 20 it gives 7 and not 5.
    auto px = [unit](float units) { return std::max(7, static_cast<int>(std::lround(units * unit))); };
    const int edge = px(0.08f);
    auto thick = [unit](float units) { return std::max(1, static_cast<int>(std::lround(units * unit))); };
    auto box = [&](SDL_Rect r, Color c, const char* role) {
        HudItem b;
        b.rect = r;
        b.color = c;
        b.role = role;
        out.push_back(b);
    };
    auto frame = [&](SDL_Rect r, Color c, int thickness, const char* role) {
        HudItem f;
        f.kind = HudItem::Kind::Frame;
        f.rect = r;
        f.color = c;
        f.thickness = thickness;
        f.role = role;
        out.push_back(f);
    };
    // A text on a dark tag, inside the screen.
    auto tag = [&](std::string text, float units, Color c, SDL_Point at, int room, TextAlign align, const char* role,
                   bool bold = false) {
        if (text.empty()) return;
        // The room is cut to the screen less both margins, so a long text shrinks before it is
        // placed.
        room = std::min(room, W - 2 * edge);
        std::size_t first = out.size();
        // The text is added first because its box depends on the fitted size. It is then taken off
        // the list and put back after the box, or the box would be painted over it.
        AddText(out, std::move(text), px(units), c, at.x, at.y, room, align, role, bold);
        // Nothing was added, so the last item belongs to someone else and must not be popped.
        if (out.size() == first) return;
        HudItem t = out.back();
        out.pop_back();
        int w = Measure(t.text, t.px, t.bold).x;
        // Turns the anchor into a left edge: a centred text 200 wide at x 500 starts at 400. The
        // inner max keeps the upper bound from falling below the lower one when the text is very
        // wide, since std::clamp needs them in order.
        int left = align == TextAlign::Left ? at.x : align == TextAlign::Right ? at.x - w : at.x - w / 2;
        left = std::clamp(left, edge, std::max(edge, W - edge - w));
        const int padX = std::max(2, t.px / 3), padY = std::max(1, t.px / 10);
        box({left - padX, at.y - t.px / 2 - padY, w + 2 * padX, t.px + 2 * padY}, kTagFill, "tag");
        t.rect.x = left;
        // `left` already accounts for the alignment; keeping the old one would shift the text a
        // second time.
        t.align = TextAlign::Left;
        out.push_back(std::move(t));
    };

    const bool playing = gm->FirstStart == 2 && !panel_;
    const bool dialogUp = ShownDialogWindow(engine) != nullptr;

    // Scores beside the name plates (the plates' left edge is 1.5 units left of their centre).
    if (gm->FirstStart >= 1 || panel_) {
        // Both scores take their x from DnName, so they line up; 7.9 stands in for its centre when
        // it is missing.
        const float plateLeft = (gm->DnName ? gm->DnName->Position().x : 7.9f) - 1.45f;
        const int room = static_cast<int>(3.0f * unit);
        tag(ScoreTag(gm->Score1), 0.27f, kPlayable, At(engine, plateLeft, -5.05f), room, TextAlign::Left, "score1");
        tag(ScoreTag(gm->Score2), 0.27f, kMuted, At(engine, plateLeft, 3.27f), room, TextAlign::Left, "score2");
    }

    // The rows of the captured piles: kind, cards and points.
    static constexpr const char* kRowNames[4] = {"Lights", "Animals", "Ribbons", "Skins"};
    for (TurnType side : {PLAYERTURN, OTHERTURN}) {
        GameObject* pile = side == PLAYERTURN ? gm->MyArea : gm->YouArea;
        if (!pile) continue;
        const float y = pile->Position().y;
        // The tag goes on the side of the row away from the table's middle: a row at -3 has it at
        // -3.57, a row at 3 at 3.57.
        const float tagY = y < 0 ? y - 0.57f : y + 0.57f;
        for (int row = 0; row < 4; ++row) {
            const GameObject* cards = gm->PileRow(side, row);
            const int n = GameManager::CardsIn(cards);
            if (!cards || n == 0) continue;
            const float x = cards->Position().x - 0.3f;
            const GameObject* next = row < 3 ? gm->PileRow(side, row + 1) : nullptr;
            // The text may run to 0.15 units before the next row's tag. With rows at 0 and 2, it
            // starts at -0.3, has 1.85 of room and ends by 1.55, while the next starts at 1.7. The
            // last row has no neighbour and gets a fixed room.
            const float roomUnits = next ? next->Position().x - cards->Position().x - 0.15f : 3.2f;
            const int points = RowPoints(row, cards);
            std::string text = FormatText(Tr("{0} {1}"), {Tr(kRowNames[row]), Num(n)});
            if (points > 0) text += FormatText(Tr(" · {0} pts"), {Num(points)});
            tag(std::move(text), 0.22f, side == PLAYERTURN ? ScreenColors::Caption : kMuted, At(engine, x, tagY),
                static_cast<int>(roomUnits * unit), TextAlign::Left, "pile");
        }
    }

    // The deck's count, under the deck.
    if (GameObject* deck = gm->Deck(); deck && gm->FirstStart >= 1) {
        int n = 0;
        // Only children that hold a Card count, so other objects under the deck don't raise the
        // number.
        for (const GameObject* o : deck->Children())
            if (o->GetComponent<Card>()) ++n;
        Vec3 p = deck->Position();
        if (n > 0)
            tag(FormatText(Tr("Deck {0}"), {Num(n)}), 0.25f, kMuted, At(engine, p.x, p.y - 0.98f),
                static_cast<int>(1.8f * unit), TextAlign::Center, "deck");
    }

    // The cards of the last move, where they lie now (not in the deck or a hand).
    for (int id : lastMove_) {
        const Card* c = CardOfId(id);
        if (!c || !c->gameObject()->ActiveInHierarchy()) continue;
        Zone z = gm->ZoneOf(c->Holder());
        if (z == Zone::Deck || z == Zone::Hand) continue;
        frame(CardRect(engine, *c, 2), kLastMove, std::max(2, thick(0.04f)), "last-move");
    }

    // The local turn: what can be played and what it would take, the clock and the cue.
    const bool localTurn = playing && gm->CurTurn == PLAYERTURN && !gm->TimeStop();
    // The hints give way to dialogs, and depend on the game's own marks being switched on. Child i
    // of MyHint belongs to hand card i, and its sprite tells whether that card is playable, so no
    // rule of play is worked out here.
    if (localTurn && !dialogUp && gm->Dialog() == 0 && gm->MyHint && gm->MyHint->ActiveSelf()) {
        std::vector<int> months;
        for (int i = 0; i < 10; ++i) {
            const Card* c = gm->HandCard(PLAYERTURN, i);
            GameObject* mark = gm->MyHint->GetChild(i);
            auto* pic = mark ? mark->GetComponent<SpriteRenderer>() : nullptr;
            if (!c || !pic || pic->sprite != kPicHintPlayable) continue;
            months.push_back(MonthOf(c->Index));
            frame(CardRect(engine, *c, 2), kPlayable, std::max(2, thick(0.05f)), "playable");
        }
        // Floor cards match by month: with playable cards of months 3 and 8, each floor card of
        // either month is outlined. A month listed twice does no harm, as the list is only
        // searched.
        for (const Card* c : gm->BadakCards())
            if (c && std::find(months.begin(), months.end(), MonthOf(c->Index)) != months.end())
                frame(CardRect(engine, *c, 1), kMatch, std::max(1, thick(0.03f)), "match");
    }
    if (playing && !gm->TimeStop()) {
        const int seconds = gm->TurnTime();
        if (gm->CurTurn == PLAYERTURN) {
            // The count reaches 1 when `seconds` equals kIdleLeavesAfter and 0 one second later;
            // the warning starts at 10, nine seconds before that limit. While a question is on
            // screen the plain clock stays instead.
            const int left = timing::kIdleLeavesAfter + 1 - seconds;
            const bool warn = left <= 10 && !gm->QuestionOnScreen();
            std::string text = warn ? FormatText(Tr("Back to the title in {0} s: play a card"), {Num(std::max(0, left))})
                                    : FormatText(Tr("Your turn · {0} s"), {Num(seconds)});
            tag(std::move(text), 0.3f, warn ? kWarning : kTurn, At(engine, 0, -3.29f), static_cast<int>(9.0f * unit),
                TextAlign::Center, warn ? "clock-warning" : "clock", true);
        } else {
            tag(FormatText(Tr("{0} to play · {1} s"), {gm->UserName2, Num(seconds)}), 0.25f, kMuted,
                At(engine, 1.5f, 3.36f), static_cast<int>(6.0f * unit), TextAlign::Center, "clock");
        }
    }

    if (panel_) AddPanel(out, W, H, unit);
    return out;
}

// Needs panel_ to be set, which Build checks before the call. The height is settled from the
// number of lines first, and then the lines are laid out downwards by their centres.
void TableHud::AddPanel(std::vector<HudItem>& out, int W, int H, float unit) const {
    const ResultSummary& s = *panel_;
    auto px = [unit](float units) { return std::max(7, static_cast<int>(std::lround(units * unit))); };
    std::vector<std::string> body = s.categories;
    body.insert(body.end(), s.multipliers.begin(), s.multipliers.end());
    std::vector<std::pair<std::string, bool>> tail;  // text, bold
    // An empty amount or moved text takes no line, while the two totals are always there. The flag
    // picks the highlight colour as well as the weight.
    if (!s.amount.empty()) tail.push_back({s.amount, true});
    if (!s.moved.empty()) tail.push_back({s.moved, true});
    tail.push_back({s.totals[0], false});
    tail.push_back({s.totals[1], false});

    // Lines of 0.3 units, 0.42 apart; the panel is as tall as its lines and never taller than
    // the table less a margin (then every line is smaller).
    float line = 0.42f, glyph = 0.3f, head = 0.62f;
    const float lines = static_cast<float>(body.size() + tail.size()) + 0.6f;
    const float maxH = static_cast<float>(H) / unit - 0.8f;
    // Eight body lines and four tail lines count as 12.6, which needs 0.62 + 5.292 + 0.5 = 6.412
    // units. Only when that exceeds maxH are line step, glyph and heading scaled by one common
    // factor, which keeps their proportions.
    float needed = head + lines * line + 0.5f;
    if (needed > maxH) {
        const float k = maxH / needed;
        line *= k;
        glyph *= k;
        head *= k;
        needed = maxH;
    }
    const int w = std::min(W - px(0.4f), px(10.0f));
    const int h = px(needed);
    SDL_Rect r{(W - w) / 2, (H - h) / 2, w, h};
    // Shade, background and edge are appended in this order, each painted over the one before, and
    // the texts follow.
    HudItem shade;
    shade.rect = {0, 0, W, H};
    shade.color = {0, 0, 0, 0.35f};
    shade.role = "panel-shade";
    out.push_back(shade);
    HudItem bg;
    bg.rect = r;
    bg.color = {0.07f, 0.09f, 0.14f, 0.96f};
    bg.role = "panel";
    out.push_back(bg);
    HudItem edgeLine;
    edgeLine.kind = HudItem::Kind::Frame;
    edgeLine.rect = r;
    edgeLine.color = s.localWon && s.paid ? kPlayable : Color{0.45f, 0.50f, 0.58f, 1};
    edgeLine.thickness = std::max(1, static_cast<int>(std::lround(0.03f * unit)));
    edgeLine.role = "panel-edge";
    out.push_back(edgeLine);

    const int pad = px(0.35f);
    const int room = r.w - 2 * pad;
    int y = r.y + px(0.25f) + px(head) / 2;
    AddText(out, s.headline, px(head * 0.72f), s.paid ? kPlayable : kMuted, r.x + r.w / 2, y, room, TextAlign::Center,
            "panel-line", true);
    // `y` is a centre line, so the step is half the heading plus half a line, with a small gap.
    y += px(head) / 2 + px(line) / 2 + px(0.1f);
    for (const std::string& b : body) {
        AddText(out, b, px(glyph), {0.92f, 0.93f, 0.95f, 1}, r.x + pad, y, room, TextAlign::Left, "panel-line");
        y += px(line);
    }
    y += px(line * 0.6f) / 2;
    for (const auto& [text, bold] : tail) {
        AddText(out, text, px(glyph), bold ? kPlayable : kMuted, r.x + pad, y, room, TextAlign::Left, "panel-line", bold);
        y += px(line);
    }
}

void TableHud::Draw(Painter& painter, const std::vector<HudItem>& items) const {
    for (const HudItem& i : items) {
        switch (i.kind) {
            case HudItem::Kind::Box: painter.Fill(i.rect, i.color); break;
            case HudItem::Kind::Frame:
                // A thick frame is made of one-pixel outlines going inwards, so it never grows
                // past its rectangle: thickness 3 on a width of 100 draws widths 100, 98 and 96.
                for (int k = 0; k < i.thickness; ++k)
                    painter.Outline({i.rect.x + k, i.rect.y + k, i.rect.w - 2 * k, i.rect.h - 2 * k}, i.color);
                break;
            case HudItem::Kind::Text:
                painter.Label(i.text, i.px, i.color, i.rect.x, i.rect.y, i.align, i.bold, false);
                break;
        }
    }
}

// Mixes byte by byte in the FNV-1a manner, xor and then multiply, so the order of items matters
// too. The role is left out because it doesn't reach the screen. A new field of HudItem that
// changes the picture must be added here, or its changes go unnoticed.
std::uint64_t TableHud::Fingerprint(const std::vector<HudItem>& items) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 1099511628211ull;
    };
    for (const HudItem& i : items) {
        // The numbers are copied into plain arrays because hashing the struct itself would take in
        // padding bytes and the string's pointer.
        int v[9] = {static_cast<int>(i.kind), i.rect.x, i.rect.y, i.rect.w, i.rect.h, i.px, static_cast<int>(i.align),
                    i.bold ? 1 : 0, i.thickness};
        mix(v, sizeof v);
        float c[4] = {i.color.r, i.color.g, i.color.b, i.color.a};
        mix(c, sizeof c);
        mix(i.text.data(), i.text.size());
        mix("|", 1);
    }
    return h;
}

void TableHud::PlaceServiceCounts(Engine& engine) {
    UIManager* ui = engine.FindObjectOfType<UIManager>();
    if (!ui || !ui->StatButton) return;
    GameObject* label = ui->StatButton->gameObject();
    // Moves the label only when it is elsewhere, so repeated calls cost a lookup and leave it
    // alone.
    if (label->Position() != kServiceCountsAt) label->SetPosition(kServiceCountsAt);
}

}  // namespace pelmora::sdl
