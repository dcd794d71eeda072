/*
 * Turns key presses into the actions a mouse would make: pressing a widget, releasing the pointer
 * over a card, opening the table's menu. OnKey, set as the router's key handler, offers a key to
 * the shown dialog first, then to a live table, and last to the screen's widgets. Two pieces of
 * state say what Enter acts on: widget_, the focused widget, and card_, the Index of the marked
 * card; moving to one kind lets go of the other. BeginFrame has to run each frame to drop a focus
 * that has gone and to keep the mark under its card.
 */
#include "desktop/KeyboardPlay.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dialogs/DialogManager.h"
#include "front/LoginRoom.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Presentation.h"
#include "platform/sdl/render/SceneQuery.h"
#include "table/Card.h"
#include "table/GameManager.h"

namespace pelmora {
namespace {

// The widgets the keyboard may point at, under `root` or on the whole screen.
std::vector<Widget*> Pointable(Engine& engine, GameObject* within) {
    // A null `within` means the whole screen. The order is whatever the engine returns, so callers
    // that need reading order have to sort.
    std::vector<Widget*> out;
    for (Widget* w : engine.FindObjectsOfType<Widget>()) {
        if (!w->IsActiveAndEnabled() || !w->interactable) continue;
        // These are the three kinds Activate can work; a new kind has to be added in both places.
        if (!dynamic_cast<Button*>(w) && !dynamic_cast<Toggle*>(w) && !dynamic_cast<Dropdown*>(w)) continue;
        if (within) {
            bool inside = false;
            // The walk starts at the widget's own object, so a widget sitting on `within` itself
            // counts as inside.
            for (const GameObject* o = w->gameObject(); o; o = o->Parent())
                if (o == within) inside = true;
            if (!inside) continue;
        }
        out.push_back(w);
    }
    return out;
}

// Compares addresses only and does not look inside w, so it can be asked about a remembered
// pointer whose widget may have been destroyed. Ask it before any use of widget_.
bool IsPointable(Engine& engine, const Widget* w, GameObject* within) {
    if (!w) return false;
    auto all = Pointable(engine, within);
    return std::find(all.begin(), all.end(), w) != all.end();
}

// A dropdown steps to its next option and wraps: with 3 options and value 2, (2 + 1) % 3 gives 0.
// The test for empty options keeps the remainder from dividing by zero.
void Activate(Widget* w) {
    if (auto* b = dynamic_cast<Button*>(w)) b->Press();
    else if (auto* t = dynamic_cast<Toggle*>(w)) t->Set(!t->isOn);
    else if (auto* d = dynamic_cast<Dropdown*>(w); d && !d->options.empty())
        d->Select((d->value + 1) % static_cast<int>(d->options.size()));
}

// Null also for a button that is there but hidden or disabled, so callers can fall through to
// their next choice.
Button* ButtonNamed(GameObject* window, const char* name) {
    GameObject* o = window ? window->Find(name) : nullptr;
    auto* b = o ? o->GetComponent<Button>() : nullptr;
    return b && b->IsActiveAndEnabled() && b->interactable ? b : nullptr;
}

// The local hand's cards that may be played, left to right as the hand shows them.
std::vector<Card*> HandCards(GameManager& gm) {
    // Cards that may not be touched are left out before counting, so key 1 means the leftmost
    // playable card, not slot 0. Cards at the same x keep their slot order.
    std::vector<Card*> cards;
    for (int i = 0; i < 10; ++i)
        if (Card* c = gm.HandCard(PLAYERTURN, i); c && c->isCanTouch) cards.push_back(c);
    std::stable_sort(cards.begin(), cards.end(), [](Card* a, Card* b) {
        return a->gameObject()->Position().x < b->gameObject()->Position().x;
    });
    return cards;
}

// Null away from the table's screen or once the instance is destroyed. The methods ask again at
// each call and keep no pointer to the table.
GameManager* LiveTable(Engine& engine) {
    if (engine.ActiveScreen() != "Pelmora") return nullptr;
    GameManager* gm = GameManager::m_Instance;
    return gm && !gm->IsDestroyed() ? gm : nullptr;
}

}  // namespace

KeyboardPlay::KeyboardPlay(Engine& engine, sdl::InputRouter& router) : engine_(engine), router_(router) {
    router_.SetKeyHandler([this](const SDL_KeyboardEvent& e) { return OnKey(e.keysym.sym); });
}

// The handler captured `this`, so it must be taken out before the object goes. The router
// therefore has to outlive this object.
KeyboardPlay::~KeyboardPlay() { router_.SetKeyHandler({}); }

void KeyboardPlay::BeginFrame() {
    if (widget_ && !IsPointable(engine_, widget_, nullptr)) {
        widget_ = nullptr;
        router_.SetKeyboardFocus(nullptr);
    }
    if (card_ >= 0) ShowCardMark();
}

bool KeyboardPlay::OnKey(SDL_Keycode key) {
    // A dialog gets the key alone: one it does not use is not passed on to the table or the
    // widgets behind it.
    if (GameObject* window = sdl::ShownDialogWindow(engine_)) return OnDialogKey(window, key);
    if (LiveTable(engine_) && OnTableKey(key)) return true;
    switch (key) {
        case SDLK_UP: return MoveWidgetFocus(nullptr, 0, 1);
        case SDLK_DOWN: return MoveWidgetFocus(nullptr, 0, -1);
        case SDLK_LEFT: return !LiveTable(engine_) && MoveWidgetFocus(nullptr, -1, 0);
        case SDLK_RIGHT: return !LiveTable(engine_) && MoveWidgetFocus(nullptr, 1, 0);
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            // widget_ may be stale since the last BeginFrame, so it is checked again right before
            // it is used.
            if (IsPointable(engine_, widget_, nullptr)) {
                Activate(const_cast<Widget*>(widget_));
                return true;
            }
            return false;
        case SDLK_ESCAPE:
            if (engine_.ActiveScreen() == "Login") {
                if (LoginRoom* room = LoginRoom::GetI()) {
                    room->AskQuit();
                    return true;
                }
            }
            return false;
        default: return false;
    }
}

bool KeyboardPlay::OnDialogKey(GameObject* window, SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT: return MoveWidgetFocus(window, -1, 0);
        case SDLK_RIGHT: return MoveWidgetFocus(window, 1, 0);
        case SDLK_UP: return MoveWidgetFocus(window, 0, 1);
        case SDLK_DOWN: return MoveWidgetFocus(window, 0, -1);
        case SDLK_RETURN:
        case SDLK_KP_ENTER: {
            if (IsPointable(engine_, widget_, window)) {
                Activate(const_cast<Widget*>(widget_));
            } else if (Button* ok = ButtonNamed(window, "OK")) {
                ok->Press();
            } else {
                auto all = Pointable(engine_, window);
                // With nothing to press the key still counts as used.
                if (all.empty()) return true;
                Activate(all.front());
            }
            // Focus is dropped after any activation, a toggle's included, so another Enter goes to
            // OK unless an arrow picks a widget first.
            widget_ = nullptr;
            router_.SetKeyboardFocus(nullptr);
            return true;
        }
        case SDLK_ESCAPE: {
            Button* answer = ButtonNamed(window, "Cancel");
            if (!answer) answer = ButtonNamed(window, "OK");
            if (answer) answer->Press();
            widget_ = nullptr;
            router_.SetKeyboardFocus(nullptr);
            return true;
        }
        default: return false;
    }
}

bool KeyboardPlay::OnTableKey(SDL_Keycode key) {
    // Not checked for null here: OnKey calls this only after LiveTable has returned a table.
    GameManager* gm = LiveTable(engine_);
    // The digit keycodes 1 to 9 are consecutive, so the difference is the zero-based place: key 3
    // gives 2. Zero does not follow 9 there and is handled on its own as the tenth card, place 9.
    if (key >= SDLK_1 && key <= SDLK_9) {
        PlayNth(static_cast<int>(key - SDLK_1));
        return true;
    }
    if (key == SDLK_0) {
        PlayNth(9);
        return true;
    }
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
        PlayNth(static_cast<int>(key - SDLK_KP_1));
        return true;
    }
    if (key == SDLK_KP_0) {
        PlayNth(9);
        return true;
    }
    if (key == SDLK_LEFT || key == SDLK_RIGHT) {
        auto cards = HandCards(*gm);
        if (cards.empty()) return true;
        auto at = std::find_if(cards.begin(), cards.end(), [this](Card* c) { return c->Index == card_; });
        // With no card pointed at, the start lies just outside the row, so the step below lands on
        // an end. For 4 cards, Left starts at 4 and reaches 3, the rightmost; Right starts at -1
        // and reaches 0.
        int i = at == cards.end() ? (key == SDLK_LEFT ? static_cast<int>(cards.size()) : -1)
                                  : static_cast<int>(at - cards.begin());
        i += key == SDLK_LEFT ? -1 : 1;
        // Adding the size first keeps the remainder from going negative: Left from card 0 of 4
        // gives (-1 + 4) % 4 = 3.
        i = (i + static_cast<int>(cards.size())) % static_cast<int>(cards.size());
        PointAtCard(cards[static_cast<std::size_t>(i)]);
        // Enter plays the card only while no widget is focused, so the focus has to go when a card
        // is pointed at.
        widget_ = nullptr;
        router_.SetKeyboardFocus(nullptr);
        return true;
    }
    // With a widget focused this is skipped and OnKey presses the widget instead. PlayNth wants a
    // place in the row, so the Index is looked up in the current hand; a card no longer there
    // plays nothing.
    if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && card_ >= 0 && !widget_) {
        auto cards = HandCards(*gm);
        for (std::size_t i = 0; i < cards.size(); ++i)
            if (cards[i]->Index == card_) PlayNth(static_cast<int>(i));
        return true;
    }
    if (key == SDLK_ESCAPE) {
        gm->BT_GameMenu();
        return true;
    }
    // Lets go of the card but reports the key as unused, so that OnKey goes on to move the widget
    // focus with it.
    if (key == SDLK_UP || key == SDLK_DOWN) PointAtCard(nullptr);
    return false;
}

void KeyboardPlay::PlayNth(int n) {
    GameManager* gm = LiveTable(engine_);
    if (!gm) return;
    auto cards = HandCards(*gm);
    // A number beyond the playable cards does nothing, though the caller still counts the key as
    // used.
    if (n < 0 || n >= static_cast<int>(cards.size())) return;
    Card* c = cards[static_cast<std::size_t>(n)];
    // The click a player would make on the card.
    router_.ReleaseAt(engine_.WorldToScreen(c->gameObject()->Position()));
    PointAtCard(nullptr);
}

void KeyboardPlay::PointAtCard(Card* card) {
    // Keeps the Index rather than the pointer, so nothing dangles when the card leaves the table.
    card_ = card ? card->Index : -1;
    ShowCardMark();
}

// A small mark under the card pointed at (on the table only, and only while the card is in hand).
void KeyboardPlay::ShowCardMark() {
    GameManager* gm = LiveTable(engine_);
    // A root of its own: the table's object holds the deck, whose children are all cards.
    GameObject* mark = gm ? engine_.Find(kCardMark) : nullptr;
    Card* card = nullptr;
    if (gm && card_ >= 0)
        for (Card* c : HandCards(*gm))
            if (c->Index == card_) card = c;
    // Being played, or no longer touchable, takes a card out of HandCards; the pointing then ends
    // here, not just the mark.
    if (!card) {
        card_ = -1;
        if (mark) mark->SetActive(false);
        return;
    }
    if (!mark) {
        mark = engine_.CreateObject(kCardMark);
        auto* label = mark->AddComponent<TextLabel>();
        label->text = "▲";
        label->size = 0.45f;
        label->color = Color(1.0f, 0.85f, 0.2f);
    }
    mark->SetActive(true);
    Vec3 p = card->gameObject()->Position();
    mark->SetPosition({p.x, p.y - 1.05f, p.z - 0.5f});
}

// The widgets in reading order (top to bottom, then left to right): Down and Right go to the
// next one, Up and Left to the one before, round at the ends.
bool KeyboardPlay::MoveWidgetFocus(GameObject* within, int dx, int dy) {
    auto all = Pointable(engine_, within);
    // Inside a dialog the key is used up even with nothing to focus; on the open screen it is
    // reported as unused.
    if (all.empty()) return within != nullptr;
    auto centre = [&](const Widget* w) { return sdl::RectOf(engine_, *w->gameObject(), w->size).Center(); };
    // Rows a little apart count as one row (a toggle beside a button).
    const float row = static_cast<float>(engine_.Screen().height) / 40.0f;
    // On a screen 1080 high `row` is 27 pixels: centres 20 apart in height are ordered by x,
    // centres 40 apart by height.
    std::stable_sort(all.begin(), all.end(), [&](Widget* a, Widget* b) {
        Vec2 pa = centre(a), pb = centre(b);
        if (std::fabs(pa.y - pb.y) > row) return pa.y < pb.y;
        return pa.x < pb.x;
    });
    const int n = static_cast<int>(all.size());
    auto at = std::find(all.begin(), all.end(), widget_);
    int step = (dx > 0 || dy < 0) ? 1 : -1;
    // With nothing focused, or a focus no longer in the list, a forward step starts at the first
    // widget and a backward one at the last. Otherwise it wraps: of 5 widgets, Up from 0 gives (0
    // - 1 + 5) % 5 = 4.
    int i = at == all.end() ? (step > 0 ? 0 : n - 1) : (static_cast<int>(at - all.begin()) + step + n) % n;
    widget_ = all[static_cast<std::size_t>(i)];
    router_.SetKeyboardFocus(widget_);
    return true;
}

}  // namespace pelmora
