/*
 * Routes SDL events to the widget, text field, open list or engine that should get them. Mouse
 * positions are first converted to the engine's screen pixels, and a click takes effect on
 * release, in ReleaseAt. focused_ and open_ decide who gets keys and clicks, and ui_ mirrors them
 * for the renderer, so each pair must change together. BeginFrame has to run before the engine's
 * step to let go of widgets that have disappeared.
 */
#include "platform/sdl/window/InputRouter.h"

#include "platform/sdl/render/SceneQuery.h"

namespace pelmora::sdl {
namespace {

// Drops the last whole UTF-8 character.
void PopUtf8(std::string& s) {
    if (s.empty()) return;
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    // For "é", bytes C3 A9, the loop steps back over A9 and the erase starts at C3.
    s.erase(i);
}

}  // namespace

InputRouter::InputRouter(Engine& engine, SDL_Window* window) : engine_(engine), window_(window) {}

// c may point to a component that has already been freed, so it is only compared by address with
// those found by walking down from the engine's roots. The destroyed flag is read from the
// component found there.
bool InputRouter::Alive(const Component* c) const {
    if (!c) return false;
    for (GameObject* root : engine_.Roots()) {
        std::vector<GameObject*> stack{root};
        while (!stack.empty()) {
            GameObject* o = stack.back();
            stack.pop_back();
            for (auto& comp : o->Components())
                if (comp.get() == c) return !comp->IsDestroyed();
            for (GameObject* child : o->Children()) stack.push_back(child);
        }
    }
    return false;
}

void InputRouter::BeginFrame() {
    // Alive must come first, since IsActiveAndEnabled follows the pointer. The edit is dropped
    // without submitting or restoring the text, because the field may no longer exist.
    if (focused_ && (!Alive(focused_) || !focused_->IsActiveAndEnabled())) {
        focused_ = nullptr;
        ui_.focused = nullptr;
        ui_.composition.clear();
        SDL_StopTextInput();
    }
    if (open_ && (!Alive(open_) || !open_->IsActiveAndEnabled())) {
        open_ = nullptr;
        ui_.openDropdown = nullptr;
    }
    // Hover and press are only compared, never followed; still, a new screen starts clean.
    if (ui_.hovered && !Alive(ui_.hovered)) ui_.hovered = nullptr;
    if (ui_.pressed && !Alive(ui_.pressed)) ui_.pressed = nullptr;
}

Vec2 InputRouter::ToScreen(int wx, int wy) const {
    return WindowToScreen(viewport_, static_cast<float>(wx), static_cast<float>(wy));
}

// Points are relative to the viewport's corner, so the letterbox bars give negative values or
// values from w or h upwards, and both count as outside.
bool InputRouter::InViewport(Vec2 p) const {
    return p.x >= 0 && p.y >= 0 && p.x < static_cast<float>(viewport_.w) && p.y < static_cast<float>(viewport_.h);
}

void InputRouter::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEMOTION: {
            Vec2 p = ToScreen(e.motion.x, e.motion.y);
            ui_.hovered = InViewport(p) ? TopWidgetAt(engine_, p) : nullptr;
            ui_.dropdownHover = open_ ? DropdownRowAt(engine_, *open_, p) : -1;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                Vec2 p = ToScreen(e.button.x, e.button.y);
                // While a list is open the release belongs to the list, so no widget is shown as
                // pressed.
                ui_.pressed = InViewport(p) && !open_ ? TopWidgetAt(engine_, p) : nullptr;
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT) {
                ui_.pressed = nullptr;
                ReleaseAt(ToScreen(e.button.x, e.button.y));
            }
            break;
        case SDL_KEYDOWN: OnKeyDown(e.key); break;
        case SDL_KEYUP:
            if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) engine_.SetBackKeyHeld(false);
            break;
        case SDL_TEXTINPUT:
            if (focused_) {
                // Committed text replaces what was being composed, so the preview is cleared with
                // it.
                focused_->text += e.text.text;
                ui_.composition.clear();
            }
            break;
        case SDL_TEXTEDITING:
            // Text still being composed is kept apart from the field's own text until it is
            // committed.
            if (focused_) ui_.composition = e.edit.text;
            break;
        case SDL_WINDOWEVENT:
            // A key held while the window loses the keyboard never sends its release.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) engine_.SetBackKeyHeld(false);
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) ui_.hovered = nullptr;
            break;
        default: break;
    }
}

// Keys are offered in a fixed order: the open list (back only), the focused field, the key
// handler, then the engine's back key. Each stage that takes a key returns, so Escape closing a
// list does not also reach the game as back.
void InputRouter::OnKeyDown(const SDL_KeyboardEvent& key) {
    SDL_Keycode k = key.keysym.sym;
    bool back = k == SDLK_ESCAPE || k == SDLK_AC_BACK;
    if (open_ && back) {
        open_ = nullptr;
        ui_.openDropdown = nullptr;
        return;
    }
    if (focused_) {
        if (back) {
            EndEdit(false);
        } else if (k == SDLK_RETURN || k == SDLK_KP_ENTER) {
            // Enter while the input method composes belongs to the input method.
            if (ui_.composition.empty()) EndEdit(true);
        } else if (k == SDLK_BACKSPACE) {
            // During composition Backspace edits the input method's text, not the field's.
            if (ui_.composition.empty()) PopUtf8(focused_->text);
        } else if (k == SDLK_v && (key.keysym.mod & KMOD_CTRL)) {
            if (char* clip = SDL_GetClipboardText()) {
                std::string text = clip;
                SDL_free(clip);
                for (char& c : text)
                    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
                focused_->text += text;
            }
        }
        // A focused field swallows the keys it does not use as well, so typing cannot trigger the
        // game's shortcuts.
        return;
    }
    if (keyHandler_ && !key.repeat && keyHandler_(key)) return;
    if (back) engine_.SetBackKeyHeld(true);
}

void InputRouter::Focus(InputField* field) {
    // Focusing the same field again must not overwrite original_, or Escape could no longer
    // restore the text from before the edit.
    if (focused_ == field) return;
    if (focused_) EndEdit(true);
    focused_ = field;
    ui_.focused = field;
    ui_.composition.clear();
    original_ = field->text;
    if (window_) {
        ScreenRect r = RectOf(engine_, *field->gameObject(), field->size);
        // SDL wants window coordinates here, to put the input method's candidate list near the
        // field.
        Vec2 at = ScreenToWindow(viewport_, {r.x, r.y});
        SDL_Rect rect{static_cast<int>(at.x), static_cast<int>(at.y), static_cast<int>(r.w), static_cast<int>(r.h)};
        SDL_SetTextInputRect(&rect);
    }
    SDL_StartTextInput();
}

void InputRouter::EndEdit(bool submit) {
    // The focus is cleared before Submit runs, so anything it sets off finds no edit in progress.
    InputField* f = focused_;
    focused_ = nullptr;
    ui_.focused = nullptr;
    ui_.composition.clear();
    SDL_StopTextInput();
    if (!f) return;
    if (submit)
        f->Submit(f->text);
    else
        f->text = original_;
}

void InputRouter::ReleaseAt(Vec2 p) {
    if (open_) {
        // The open list takes the click: an entry is chosen, anywhere else just closes it.
        Dropdown* d = open_;
        open_ = nullptr;
        ui_.openDropdown = nullptr;
        int row = DropdownRowAt(engine_, *d, p);
        // The row is -1 when the click missed the list; the list has been closed by then either
        // way.
        if (row >= 0 && d->interactable && d->IsActiveAndEnabled()) d->Select(row);
        return;
    }
    if (!InViewport(p)) return;
    Widget* w = TopWidgetAt(engine_, p);
    // A click elsewhere submits the edit, while one on the focused field itself lets it go on.
    if (focused_ && w != focused_) EndEdit(true);
    if (!w) {
        // Only the table itself takes touches; behind a dialog nothing does.
        if (!ShownDialogWindow(engine_)) engine_.InjectPointerRelease(p);
        return;
    }
    // A disabled widget still absorbs the click, which does not fall through to the table.
    if (!w->interactable) return;
    if (auto* b = dynamic_cast<Button*>(w)) {
        b->Press();
    } else if (auto* t = dynamic_cast<Toggle*>(w)) {
        t->Set(!t->isOn);
    } else if (auto* d = dynamic_cast<Dropdown*>(w)) {
        if (!d->options.empty()) {
            open_ = d;
            ui_.openDropdown = d;
            // No row is highlighted until the mouse next moves.
            ui_.dropdownHover = -1;
        }
    } else if (auto* f = dynamic_cast<InputField*>(w)) {
        Focus(f);
    }
}

}  // namespace pelmora::sdl
