#pragma once
// The rules of the game, in the chosen language, as a screen over the game: the months and kinds
// with every card's picture, captures, Skins, the scoring, Go and Stop with the multipliers,
// Shake and Buck, and the penalties, one page at a time (Left / Right or the buttons; Escape,
// Enter or Close ends it). Reached from the title's Help button, and from the table with F1.
#include <functional>
#include <string>
#include <vector>

#include "desktop/screens/ModalScreen.h"

namespace pelmora::sdl {

struct HelpPage {
    std::string title;
    std::vector<std::string> paragraphs;  // each wrapped to the window's width
    std::vector<int> cards;               // card pictures shown above the text, in rows of 12
};

// The pages in the current language (through Tr()).
std::vector<HelpPage> HelpPages();

class HelpScreen : public ModalScreen {
public:
    // `picture` gives a card's picture at a size (none: the cards are drawn as plain boxes).
    using PictureSource = std::function<SDL_Texture*(int id, int w, int h)>;
    explicit HelpScreen(PictureSource picture = {});

    void Handle(const SDL_Event& event, const ScreenFrame& frame) override;
    void Draw(Painter& painter, const ScreenFrame& frame) override;
    bool Done() const override { return done_; }
    void Abandon() override { done_ = true; }

    int Page() const { return page_; }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    // Every line drawn in the last frame, with its box, for the tests (nothing drawn past the window).
    struct DrawnLine {
        std::string text;
        SDL_Rect box;
    };
    const std::vector<DrawnLine>& DrawnLines() const { return drawn_; }
    SDL_Rect WindowRect(const ScreenFrame& f) const;

private:
    void Turn(int by);
    std::vector<HelpPage> pages_;
    PictureSource picture_;
    int page_ = 0;
    bool done_ = false;
    ScreenButton prev_, next_, close_;
    std::vector<DrawnLine> drawn_;
};

// Splits a text into lines no wider than maxW (at blanks; a word wider than the line is cut at a
// character). Korean text wraps at its blanks like English.
std::vector<std::string> WrapText(Painter& painter, const std::string& text, int px, int maxW);

}  // namespace pelmora::sdl
