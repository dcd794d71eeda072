#pragma once
// The table at a glance, drawn over the table screen "Pelmora" and under its dialogs:
//   - each side's score beside its name plate, with what it needs for Go / Stop;
//   - the turn clock in words, and in the last ten seconds before the idle rule takes a player
//     back to the title a warning in red;
//   - over each row of the captured piles its kind, its cards and its points; the deck's count;
//   - on the local turn the playable hand cards framed, and the floor cards they would take
//     outlined; the cards of the last move marked; a "your turn" cue;
//   - at a settlement the result panel (who won and how, the score by category, each multiplier in
//     words, the points that moved and both totals), until the next deal starts.
// It reads the table (it changes nothing) and hears of deals, moves and settlements as a table
// observer. What it draws is first made into a list of items, so that the window can tell from
// the list alone whether anything changed since the last frame it drew.
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "effects/ResultSummary.h"
#include "platform/engine/Engine.h"
#include "platform/sdl/render/TextRenderer.h"
#include "table/TableEvents.h"

namespace pelmora::sdl {

class Painter;

// One thing the table's overlay draws, in the engine's screen pixels (the table's viewport).
struct HudItem {
    enum class Kind { Box, Frame, Text } kind = Kind::Box;
    SDL_Rect rect{};     // Box, Frame: the rectangle; Text: x the anchor, y the centre, w the room
    Color color{};
    std::string text;
    int px = 0;          // glyph height of a text, already fitted into its room
    TextAlign align = TextAlign::Left;
    bool bold = false;
    int thickness = 1;   // of a frame
    std::string role;    // what it is, for the tests: "score1", "clock", "panel", "panel-line", ...
};

class TableHud : public TableObserver {
public:
    explicit TableHud(TextRenderer& text) : text_(text) {}

    void OnDeal(const GameManager&) override;
    void OnPlay(int side, int card, bool fromDeck) override;
    void OnSettle(const GameManager& gm, const SettleRecord& record) override;

    // What the overlay shows now (empty off the table screen).
    std::vector<HudItem> Build(const Engine& engine) const;
    // Draws the items; the renderer's viewport is the table's.
    void Draw(Painter& painter, const std::vector<HudItem>& items) const;
    // A hash of the items: equal when the overlay would draw the same pixels.
    static std::uint64_t Fingerprint(const std::vector<HudItem>& items);

    // The room service's counts ("rooms / players Games") go to the top left, under the menu's
    // buttons, free in the waiting room and at the table alike: where the table's layout puts them
    // (bottom right) they lie on the hand's last card and on the lower name plate's score. Once
    // for each table (the table is built anew at each entry).
    static void PlaceServiceCounts(Engine& engine);
    static constexpr Vec3 kServiceCountsAt{-7.5f, 4.25f, -1.2f};

    const std::optional<ResultSummary>& Panel() const { return panel_; }
    void HidePanel() { panel_.reset(); }

private:
    void AddText(std::vector<HudItem>& out, std::string text, int px, Color c, int x, int y, int room,
                 TextAlign align, const char* role, bool bold = false) const;
    void AddPanel(std::vector<HudItem>& out, int w, int h, float unit) const;

    // Text sizes, kept: the overlay is made in every frame, and most of its texts stay the same.
    SDL_Point Measure(const std::string& text, int px, bool bold) const;

    TextRenderer& text_;
    mutable std::unordered_map<std::string, SDL_Point> measured_;
    std::optional<ResultSummary> panel_;
    int lastSide_ = -1;
    std::vector<int> lastMove_;  // the cards of the last move: the hand card, then the deck card
};

}  // namespace pelmora::sdl
