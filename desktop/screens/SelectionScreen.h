#pragma once
// The saved-game selection screen: the request's title, its saved games (newest first, at most
// the request's number) with their description, last change and time played, and the answers the
// request offers. A click picks a saved game and Select (or a double click) chooses it; "New save"
// asks for a new one where creating is offered; Delete marks the picked one for deletion where
// deleting is offered (Keep takes the mark back; marked games go when the screen closes, whatever
// the answer); Cancel, Escape or closing the window answer Cancel.
#include <string>
#include <vector>

#include "platform/gameservices/GameServices.h"
#include "desktop/screens/ModalScreen.h"
#include "platform/engine/Translate.h"

namespace pelmora::sdl {

class SelectionScreen : public ModalScreen {
public:
    explicit SelectionScreen(SelectionRequest request);

    void Handle(const SDL_Event& event, const ScreenFrame& frame) override;
    void Draw(Painter& painter, const ScreenFrame& frame) override;
    bool Done() const override { return done_; }
    void Abandon() override;

    // The answer once the screen is done (Cancel before).
    const SelectionAnswer& Answer() const { return answer_; }

    static constexpr int kVisibleRows = 5;
    struct Layout {
        SDL_Rect window{};
        std::vector<std::pair<std::size_t, SDL_Rect>> rows;  // entry index and its row, top down
        SDL_Rect create{}, remove{}, choose{}, cancel{};
    };
    Layout LayoutFor(const ScreenFrame& frame) const;
    int Picked() const { return picked_; }  // -1: none

private:
    void Place(const ScreenFrame& frame);
    bool Marked(std::size_t index) const;
    void Finish(SelectionAction action, std::string fileName = {});

    SelectionRequest request_;
    std::vector<std::string> deleted_;
    ScreenButton create_{Tr("New save")}, remove_{Tr("Delete")}, choose_{Tr("Select")}, cancel_{Tr("Cancel")};
    int picked_ = -1;
    std::size_t first_ = 0;
    Uint32 lastRowClick_ = 0;
    int lastRowClicked_ = -1;
    SelectionAnswer answer_;
    bool done_ = false;
};

// How a saved game reads on the screen: "2024-05-01 14:03" and "1:02:03".
std::string SavedWhenText(std::chrono::system_clock::time_point t);
std::string PlayedTimeText(std::chrono::milliseconds played);

}  // namespace pelmora::sdl
