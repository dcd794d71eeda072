/*
 * Asks for a name in one text field. Handle offers each event to the confirming and cancelling
 * keys, then to the text field, then to the buttons. Confirm and Cancel are the two ways to the
 * end, and result_ holds a name only after Confirm.
 */
#include "desktop/screens/NameDialog.h"
#include "platform/engine/Translate.h"

#include <algorithm>

namespace pelmora::sdl {
namespace {

namespace C = ScreenColors;

// Table units, as the game's dialogs are laid out.
constexpr float kWindowW = 9.4f, kWindowH = 5.0f;
constexpr float kTitleY = 1.85f, kMessageY = 1.05f, kFieldY = 0.05f, kButtonsY = -1.7f;
constexpr float kFieldW = 7.6f, kFieldH = 0.85f;
constexpr float kButtonW = 2.4f, kButtonH = 0.8f, kButtonGap = 1.5f;

}  // namespace

NameDialog::NameDialog(std::size_t maxChars) { entry_.maxChars = maxChars; }

NameDialog::Layout NameDialog::LayoutFor(const ScreenFrame& f) {
    return {f.Rect(0, 0, kWindowW, kWindowH), f.Rect(0, kFieldY, kFieldW, kFieldH),
            f.Rect(-kButtonGap, kButtonsY, kButtonW, kButtonH), f.Rect(kButtonGap, kButtonsY, kButtonW, kButtonH)};
}

// Handle and Draw both call this first, so clicks and drawing use the same places and OK matches
// the text.
void NameDialog::Place(const ScreenFrame& frame) {
    Layout l = LayoutFor(frame);
    ok_.rect = l.ok;
    cancel_.rect = l.cancel;
    ok_.enabled = CanConfirm();
}

SDL_Rect NameDialog::TextRect(const ScreenFrame& frame) const { return LayoutFor(frame).field; }

// Only the plain blank counts as blank, and text still being composed is not looked at. An empty
// name gives false.
bool NameDialog::CanConfirm() const {
    return std::any_of(entry_.text.begin(), entry_.text.end(), [](char c) { return c != ' '; });
}

void NameDialog::Confirm() {
    // Checked here because Enter arrives without regard to the OK button's state.
    if (!CanConfirm()) return;
    result_ = entry_.text;
    done_ = true;
}

void NameDialog::Cancel() {
    result_.reset();
    done_ = true;
}

void NameDialog::Abandon() { Cancel(); }

void NameDialog::Handle(const SDL_Event& e, const ScreenFrame& frame) {
    if (done_) return;
    Place(frame);
    if (e.type == SDL_KEYDOWN) {
        SDL_Keycode k = e.key.keysym.sym;
        // Enter and Escape while the input method composes are the input method's.
        if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && entry_.composition.empty()) return Confirm();
        // Must come before entry_ sees the event.
        if ((k == SDLK_ESCAPE || k == SDLK_AC_BACK) && entry_.composition.empty()) return Cancel();
    }
    if (entry_.Handle(e)) {
        // The text may have changed since Place set this.
        ok_.enabled = CanConfirm();
        return;
    }
    if (ScreenButton* b = TrackButtons({&ok_, &cancel_}, e)) {
        if (b == &ok_) Confirm();
        else Cancel();
    }
}

void NameDialog::Draw(Painter& p, const ScreenFrame& f) {
    Place(f);
    Layout l = LayoutFor(f);
    p.Window(l.window);
    p.Title(f, l.window, kTitleY, Tr("Choose your player name"));
    SDL_Rect msg = f.Rect(0, kMessageY, kFieldW, 0.5f);
    p.Label(Tr("Other players see it on the rankings."), f.Px(0.32f), C::Muted, msg.x + msg.w / 2, msg.y + msg.h / 2,
            TextAlign::Center);
    DrawField(p, l.field, entry_, !done_, Tr("Your name"));
    // How much of the name's room is used, under the field's right end.
    int px = f.Px(0.26f);
    // Composed characters count as used before they are accepted, so the sum can pass the limit;
    // 38 typed and 4 composed show as "40 / 40".
    std::size_t used = Utf8Chars(entry_.text) + Utf8Chars(entry_.composition);
    std::string count = std::to_string(std::min(used, entry_.maxChars)) + " / " + std::to_string(entry_.maxChars);
    p.Label(count, px, used >= entry_.maxChars ? C::Accent : C::Muted, l.field.x + l.field.w,
            l.field.y + l.field.h + px, TextAlign::Right);
    // An empty field gets no warning, only a disabled OK.
    if (!entry_.text.empty() && !CanConfirm())
        p.Label("A name needs a letter, not only blanks.", px, C::Warning, l.field.x, l.field.y + l.field.h + px);
    DrawButton(p, ok_, true);
    DrawButton(p, cancel_);
}

}  // namespace pelmora::sdl
