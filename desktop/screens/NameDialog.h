#pragma once
// The first sign-in's question: the name the player plays under. Any text of 1 to maxChars
// characters, kept exactly as typed (commas, quotes, spaces, Korean through the input method);
// a name needs at least one character that is not a blank. OK or Enter gives the name; Cancel,
// Escape or closing the window gives none, and the sign-in fails.
#include <optional>
#include <string>

#include "desktop/screens/ModalScreen.h"
#include "platform/engine/Translate.h"

namespace pelmora::sdl {

class NameDialog : public ModalScreen {
public:
    explicit NameDialog(std::size_t maxChars = 40);

    void Handle(const SDL_Event& event, const ScreenFrame& frame) override;
    void Draw(Painter& painter, const ScreenFrame& frame) override;
    bool Done() const override { return done_; }
    void Abandon() override;
    bool TakesText() const override { return !done_; }
    SDL_Rect TextRect(const ScreenFrame& frame) const override;

    // The name given; nullopt while open and after a cancel.
    const std::optional<std::string>& Result() const { return result_; }
    const TextEntry& Entry() const { return entry_; }
    bool CanConfirm() const;

    // Where the parts lie in a window of this frame.
    struct Layout {
        SDL_Rect window{}, field{};
        SDL_Rect ok{}, cancel{};
    };
    static Layout LayoutFor(const ScreenFrame& frame);

private:
    void Place(const ScreenFrame& frame);
    void Confirm();
    void Cancel();

    TextEntry entry_;
    ScreenButton ok_{Tr("OK")}, cancel_{Tr("Cancel")};
    std::optional<std::string> result_;
    bool done_ = false;
};

}  // namespace pelmora::sdl
