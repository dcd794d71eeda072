/*
 * Builds the rule pages as translated texts with lists of card ids and shows them one at a time.
 * Handle turns keys and button hits into a page change or the end of the screen; Draw lays the
 * current page out from the top down, pictures first and then wrapped text, and notes each line of
 * text it draws in drawn_. Both place the buttons from the frame they are given, so a click is
 * tested against the window's present size.
 */
#include "desktop/screens/HelpScreen.h"

#include <algorithm>

#include "platform/engine/Translate.h"

namespace pelmora::sdl {
namespace {

namespace C = ScreenColors;

// Positions are centres in table units from the window's middle, with y growing upwards: the title
// is near the top edge at 5.0, the buttons near the bottom at -5.0.
constexpr float kWindowW = 17.0f, kWindowH = 10.0f;
constexpr float kTitleY = 4.45f, kButtonsY = -4.35f;
constexpr float kInnerW = 15.8f;
// kTextPx is in table units too and becomes pixels through f.Px; kLineGap multiplies the resulting
// pixel size.
constexpr float kTextPx = 0.30f, kLineGap = 1.35f;

// The end is left out: Range(0, 50) gives 0 to 49. An end at or below the start gives an empty
// list.
std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

}  // namespace

// HelpScreen calls this once, in its constructor, so an open screen keeps the texts it was built
// with. There must be at least one page: Turn clamps to PageCount() - 1 and Draw indexes pages_
// unchecked.
std::vector<HelpPage> HelpPages() {
    std::vector<HelpPage> pages;
    // Twelve months of four cards and two bonus cards make the 50 ids.
    pages.push_back({Tr("The cards: months and kinds"),
                     {Tr("The deck has twelve months of four cards each, January to December, and two bonus "
                         "cards. A card is matched by its month: the number in its corner badge."),
                      Tr("Each card is of one kind: a Light (worth the most), an animal, a ribbon or a Skin (the "
                         "common card). Some Skins count double. The September animal counts either as an "
                         "animal or as a double Skin: you choose when you capture it."),
                      Tr("In high-contrast mode each card also shows its kind as a letter: L Light, A animal, "
                         "R ribbon, S Skin, D double Skin, + bonus.")},
                     Range(0, 50)});
    // With no cards Draw skips the picture block and the text begins right under the title.
    pages.push_back({Tr("Playing and capturing"),
                     {Tr("On your turn play a card from your hand (click it, or press 1 to 9 and 0 for the first "
                         "to tenth card). If a floor card has its month, the two are captured; if two floor "
                         "cards have its month, you choose which one to take."),
                      Tr("Then the top card of the deck is turned up and matched the same way. Captured cards go "
                         "to your pile, sorted by kind."),
                      Tr("Four of a month, a sweep of the floor and some bonus plays take a Skin from the "
                         "opponent's pile. A bonus card is played at once and you play again."),
                      Tr("Buck: when the card you play pairs a floor card and the deck card turned up is of the "
                         "same month, all three stay on the floor. Three Bucks end the game.")},
                     {}});
    // Pictures appear in the order listed here, not by id. The 22 ids fill exactly two rows of 11.
    pages.push_back({Tr("Scoring"),
                     {Tr("Lights: three give 3 points (2 if one is the rain Light), four give 4, all five 15."),
                      Tr("Animals: five give 1 point and each one more 1 more; the three birds together give 5 "
                         "more."),
                      Tr("Ribbons: five give 1 point and each one more 1 more; each full set of three red, blue "
                         "or grass ribbons gives 3 more."),
                      Tr("Skins: ten Skins give 1 point and each one more 1 more; double Skins count two.")},
                     {0, 8, 28, 40, 44, 4, 12, 29, 1, 5, 9, 21, 33, 37, 13, 17, 25, 32, 41, 47, 48, 49}});
    pages.push_back({Tr("Go and Stop"),
                     {Tr("When your score reaches 5 or more and has risen on your turn, you choose: Stop ends the "
                         "game and you are paid your score in game points; Go plays on for more."),
                      Tr("Each Go adds one point; from the third Go on the amount doubles with every Go."),
                      Tr("Shake: three cards of one month in your hand at the deal double what you win."),
                      Tr("Penalties double the amount again: Light (you score Lights and the loser has none), "
                         "Fool (you hold seven or more animals), Skin (you score Skins and the loser has some "
                         "but scores none), and when the loser had called Go."),
                      Tr("The loser pays the amount from his game points but always keeps 10. If the last cards "
                         "are played without a Stop, the game ends as the rules say and may pay nothing.")},
                     {}});
    return pages;
}

// Greedy wrapping: words join the line while it still fits. With room for five equal characters
// "aa bb cc" gives "aa bb" and "cc". Only the blank separates words, and an empty text gives no
// lines.
std::vector<std::string> WrapText(Painter& painter, const std::string& text, int px, int maxW) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    // Skipping an empty line matters when the very first word is too wide: nothing has been
    // gathered yet, and no blank line should come before its pieces.
    auto push = [&] {
        if (!line.empty()) lines.push_back(line);
        line.clear();
    };
    while (i < text.size()) {
        std::size_t end = text.find(' ', i);
        std::string word = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
        // Steps over the blank; after the last word i is the text's size, which ends the loop.
        i = end == std::string::npos ? text.size() : end + 1;
        std::string candidate = line.empty() ? word : line + " " + word;
        if (painter.Width(candidate, px) <= maxW) {
            line = candidate;
            continue;
        }
        // The word did not fit behind the line, so the line is finished and the word begins the
        // next one.
        push();
        // A word wider than the line is cut between characters.
        while (painter.Width(word, px) > maxW && Utf8Chars(word) > 1) {
            // Looks for the longest head that fits, from all but one character down to a single
            // one. That single character is taken even if it is too wide, so every round shortens
            // the word and the loop ends.
            std::size_t n = Utf8Chars(word);
            std::string head;
            for (std::size_t k = n - 1; k >= 1; --k) {
                head = Utf8Prefix(word, k);
                if (painter.Width(head, px) <= maxW) break;
            }
            lines.push_back(head);
            // head.size() counts bytes, as substr does, while n and k count characters.
            word = word.substr(head.size());
        }
        // What is left of the word stays open, so the following words can still join it.
        line = word;
    }
    push();
    return lines;
}

HelpScreen::HelpScreen(PictureSource picture)
    : pages_(HelpPages()),
      picture_(std::move(picture)),
      prev_(Tr("Previous")),
      next_(Tr("Next")),
      close_(Tr("Close")) {}

SDL_Rect HelpScreen::WindowRect(const ScreenFrame& f) const { return f.Rect(0, 0, kWindowW, kWindowH); }

// Stops at both ends rather than going round. The keys call this without looking at the buttons'
// enabled state, so the clamp alone keeps page_ a valid index for Draw.
void HelpScreen::Turn(int by) { page_ = std::clamp(page_ + by, 0, PageCount() - 1); }

void HelpScreen::Handle(const SDL_Event& e, const ScreenFrame& f) {
    if (done_) return;
    // Placed before the event is tested, as the window may have changed since the last Draw. Draw
    // repeats these numbers, and the two sets must stay equal or clicks miss the drawn buttons.
    prev_.rect = f.Rect(-5.0f, kButtonsY, 2.6f, 0.7f);
    next_.rect = f.Rect(-1.8f, kButtonsY, 2.6f, 0.7f);
    close_.rect = f.Rect(5.6f, kButtonsY, 2.6f, 0.7f);
    // page_ counts from 0: with four pages Next is enabled on 0 to 2 and Previous on 1 to 3.
    prev_.enabled = page_ > 0;
    next_.enabled = page_ + 1 < PageCount();
    if (e.type == SDL_KEYDOWN) {
        SDL_Keycode k = e.key.keysym.sym;
        if (k == SDLK_ESCAPE || k == SDLK_AC_BACK || k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_F1) {
            done_ = true;
        } else if (k == SDLK_RIGHT || k == SDLK_PAGEDOWN || k == SDLK_SPACE) {
            Turn(1);
        } else if (k == SDLK_LEFT || k == SDLK_PAGEUP) {
            Turn(-1);
        }
        return;
    }
    ScreenButton* hit = TrackButtons({&prev_, &next_, &close_}, e);
    if (hit == &close_) done_ = true;
    if (hit == &prev_) Turn(-1);
    if (hit == &next_) Turn(1);
}

void HelpScreen::Draw(Painter& p, const ScreenFrame& f) {
    drawn_.clear();
    SDL_Rect window = WindowRect(f);
    p.Window(window);
    const HelpPage& page = pages_[static_cast<std::size_t>(page_)];
    // The player counts from 1: page_ 1 of four reads "(2/4)".
    std::string heading = page.title + "  (" + std::to_string(page_ + 1) + "/" + std::to_string(PageCount()) + ")";
    p.Title(f, window, kTitleY, heading);
    drawn_.push_back({heading, f.Rect(0, kTitleY, kInnerW, 0.6f)});

    SDL_Rect inner = f.Rect(0, 0, kInnerW, kWindowH);
    // From here on y is in pixels and grows downwards, unlike the table units.
    int y = f.Rect(0, kTitleY - 0.62f, 1, 0.1f).y;  // below the title's rule
    // The cards: four months to a row on the first page.
    if (!page.cards.empty()) {
        // The 50 cards take 16 to a row, three full rows and one of two; the 22 scoring cards take
        // 11.
        const int perRow = page.cards.size() > 24 ? 16 : 11;
        // The second value is the widest card that still lets a full row fit. Sixteen cards need
        // 16 * 0.62 + 15 * 0.08 = 11.12 of the 15.8 units, so the 0.62 decides with the present
        // numbers.
        int cw = std::min(f.Px(0.62f), (inner.w - (perRow - 1) * f.Px(0.08f)) / perRow);
        int ch = cw * 8 / 5;
        int gap = f.Px(0.08f);
        int rowW = perRow * cw + (perRow - 1) * gap;
        for (std::size_t i = 0; i < page.cards.size(); ++i) {
            int col = static_cast<int>(i) % perRow, row = static_cast<int>(i) / perRow;
            // Centred by the width of a full row, so a short last row starts at the left under the
            // others.
            SDL_Rect r{inner.x + (inner.w - rowW) / 2 + col * (cw + gap), y + row * (ch + gap), cw, ch};
            SDL_Texture* t = picture_ ? picture_(page.cards[i], cw, ch) : nullptr;
            if (t)
                SDL_RenderCopy(p.Renderer(), t, nullptr, &r);
            else
                p.Outline(r, C::FieldBorder);
        }
        // Rounded up so that a part-filled row counts: (50 + 15) / 16 is 4.
        int rows = (static_cast<int>(page.cards.size()) + perRow - 1) / perRow;
        y += rows * (ch + gap) + f.Px(0.15f);
    }
    // In a very small window the text stays at 8 pixels and the limit below cuts off what has no
    // room.
    int px = std::max(8, f.Px(kTextPx));
    int lineH = static_cast<int>(static_cast<float>(px) * kLineGap);
    // close_ gets its place for this frame only further down, so this reads the one left by the
    // last Handle or Draw. While its y is not above 0, the limit is one unit over the window's
    // bottom edge.
    int bottom = close_.rect.y > 0 ? close_.rect.y - f.Px(0.2f) : window.y + window.h - f.Px(1.0f);
    for (const std::string& para : page.paragraphs) {
        for (const std::string& line : WrapText(p, para, px, inner.w)) {
            // The break leaves only this paragraph, but y never goes back, so later paragraphs
            // stop at their first line too.
            if (y + lineH > bottom) break;  // never past the window
            // Label wants the line's vertical middle and returns the drawn width, which becomes
            // the width of the noted box.
            int w = p.Label(line, px, C::Caption, inner.x, y + lineH / 2, TextAlign::Left);
            drawn_.push_back({line, {inner.x, y, w, lineH}});
            y += lineH;
        }
        y += lineH / 3;
    }
    prev_.rect = f.Rect(-5.0f, kButtonsY, 2.6f, 0.7f);
    next_.rect = f.Rect(-1.8f, kButtonsY, 2.6f, 0.7f);
    close_.rect = f.Rect(5.6f, kButtonsY, 2.6f, 0.7f);
    prev_.enabled = page_ > 0;
    next_.enabled = page_ + 1 < PageCount();
    DrawButton(p, prev_);
    DrawButton(p, next_, true);
    DrawButton(p, close_);
}

}  // namespace pelmora::sdl
