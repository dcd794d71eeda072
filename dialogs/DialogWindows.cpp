#include "dialogs/DialogWindows.h"

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "dialogs/DialogKinds.h"
#include "platform/engine/Log.h"
#include "platform/engine/Presentation.h"
#include "table/Catalogue.h"

namespace pelmora {
namespace {

// Table units: the table shows about 19.2 x 10.8.
struct WindowLayout {
    Vec2 size;       // background
    float titleY;
    float messageY;  // Ranking: the score line
    float buttonY;
    float questionY;  // the line that says what the dialog asks
};
constexpr WindowLayout kPlain{{8.0f, 4.4f}, 1.5f, -0.1f, -1.4f, 0.85f};
// The score text is four or five lines; the notes of what Go and Stop pay go under the buttons.
constexpr WindowLayout kScore{{9.0f, 6.6f}, 2.65f, 0.45f, -1.95f, 2.05f};
constexpr WindowLayout kSelect{{8.0f, 6.0f}, 2.3f, 1.3f, -2.1f, 1.72f};
constexpr WindowLayout kRanking{{9.0f, 7.0f}, 2.9f, 2.1f, -2.9f, 2.5f};
constexpr int kKukjinPicture = kKukjin;  // faces are drawn under their card ids
constexpr float kNoteGap = 0.62f;  // from a button's centre down to its note
constexpr Vec2 kButtonSize{2.4f, 0.8f};
constexpr float kButtonGap = 1.5f;  // half the distance between OK and Cancel
constexpr float kFront = -0.01f;    // contents just in front of the background

TextLabel* MakeLabel(Engine& engine, GameObject* window, const char* name, float y, float glyph) {
    GameObject* o = engine.CreateObject(name, window);
    o->SetLocalPosition({0, y, kFront});
    auto* label = o->AddComponent<TextLabel>();
    label->size = glyph;
    return label;
}

void MakeButton(Engine& engine, GameObject* window, const char* name, std::string caption, Vec2 at,
                std::function<void()> onClick) {
    GameObject* o = engine.CreateObject(name, window);
    o->SetLocalPosition({at.x, at.y, kFront});
    auto* button = o->AddComponent<Button>();
    button->size = kButtonSize;
    button->caption = std::move(caption);
    button->onClick = std::move(onClick);
}

// A card picture in a dialog. With an answer, the picture is a button of its own that answers as
// the button under it does: a clear face over the card that only lights up under the mouse.
void MakeCardSlot(Engine& engine, GameObject* window, const char* name, float x, std::function<void()> onClick = {}) {
    GameObject* o = engine.CreateObject(name, window);
    o->SetLocalPosition({x, -0.1f, kFront});
    auto* picture = o->AddComponent<SpriteRenderer>();
    picture->size = {1.2f, 1.92f};
    picture->order = 500;  // above every card on the table
    if (!onClick) return;
    GameObject* pick = engine.CreateObject("Pick", o);
    pick->SetLocalPosition({0, 0, kFront});
    auto* button = pick->AddComponent<Button>();
    button->size = picture->size;
    button->colors.normalColor = Color(1, 1, 1, 0);
    button->colors.highlightedColor = Color(1.0f, 0.95f, 0.6f, 0.28f);
    button->colors.pressedColor = Color(1.0f, 0.9f, 0.4f, 0.45f);
    button->colors.disabledColor = Color(1, 1, 1, 0);
    button->onClick = std::move(onClick);
}

// A small line of text under a button (what Go and Stop pay).
void MakeNote(Engine& engine, GameObject* window, const char* name, Vec2 at) {
    GameObject* o = engine.CreateObject(name, window);
    o->SetLocalPosition({at.x, at.y, kFront});
    auto* label = o->AddComponent<TextLabel>();
    label->size = 0.26f;
    label->color = Color(1.0f, 0.86f, 0.35f, 1);
}

// The dialog's object, its controller and the (still shown) window with its background.
template <class Controller>
Controller* MakeDialog(Engine& engine, GameObject* canvas, const char* name, const WindowLayout& layout) {
    GameObject* root = engine.CreateObject(name, canvas);
    auto* controller = root->AddComponent<Controller>();
    GameObject* window = engine.CreateObject("Window", root);
    window->SetLocalPosition({0, 0, -1});
    auto* background = window->AddComponent<Image>();
    background->size = layout.size;
    background->color = Color(0.08f, 0.10f, 0.16f, 0.94f);
    controller->window = window;
    return controller;
}

template <class Controller>
void MakeButtons(Engine& engine, Controller* c, float y, const char* okCaption, const char* cancelCaption) {
    if constexpr (requires { c->OnClickCancel(); }) {
        MakeButton(engine, c->window, "OK", okCaption, {-kButtonGap, y}, [c] { c->OnClickOK(); });
        MakeButton(engine, c->window, "Cancel", cancelCaption, {kButtonGap, y}, [c] { c->OnClickCancel(); });
    } else {
        (void)cancelCaption;
        MakeButton(engine, c->window, "OK", okCaption, {0, y}, [c] { c->OnClickOK(); });
    }
}

template <class Controller>
void BuildTextDialog(Engine& engine, GameObject* canvas, const char* name, const WindowLayout& layout,
                     const char* okCaption = "OK", const char* cancelCaption = "Cancel") {
    auto* c = MakeDialog<Controller>(engine, canvas, name, layout);
    c->LabelTitle = MakeLabel(engine, c->window, "Title", layout.titleY, 0.45f);
    c->LabelMessage = MakeLabel(engine, c->window, "Message", layout.messageY, 0.35f);
    c->LabelQuestion = MakeLabel(engine, c->window, "Question", layout.questionY, 0.3f);
    c->LabelQuestion->color = Color(0.80f, 0.86f, 0.95f, 1);
    if constexpr (std::is_same_v<Controller, DialogControllerSelect>) {
        // The first picture is the card OK takes, the second the one Cancel takes.
        MakeCardSlot(engine, c->window, "Card1", -kButtonGap, [c] { c->OnClickOK(); });
        MakeCardSlot(engine, c->window, "Card2", kButtonGap, [c] { c->OnClickCancel(); });
    }
    if constexpr (std::is_same_v<Controller, DialogControllerKukjin>) {
        MakeCardSlot(engine, c->window, "Card", 0);
        c->window->Find("Card")->template GetComponent<SpriteRenderer>()->sprite = kKukjinPicture;
    }
    MakeButtons(engine, c, layout.buttonY, okCaption, cancelCaption);
    if constexpr (std::is_same_v<Controller, DialogControllerGo>) {
        MakeNote(engine, c->window, "OKNote", {-kButtonGap, layout.buttonY - kNoteGap});
        MakeNote(engine, c->window, "CancelNote", {kButtonGap, layout.buttonY - kNoteGap});
    }
    c->SetVisible(false);
}

void BuildRankingDialog(Engine& engine, GameObject* canvas) {
    auto* c = MakeDialog<DialogControllerRanking>(engine, canvas, "DialogRanking", kRanking);
    c->LabelTitle = MakeLabel(engine, c->window, "Title", kRanking.titleY, 0.45f);
    c->LabelScoreMsg = MakeLabel(engine, c->window, "ScoreMsg", kRanking.messageY, 0.35f);
    c->LabelRankings = MakeLabel(engine, c->window, "Rankings", 0.0f, 0.3f);
    MakeButtons(engine, c, kRanking.buttonY, "OK", "Cancel");
    c->SetVisible(false);
}

}  // namespace

void BuildDialogWindows(Engine& engine, GameObject* canvas, std::initializer_list<DialogType> kinds) {
    for (DialogType kind : kinds) {
        switch (kind) {
            case DialogType::Alert: BuildTextDialog<DialogControllerAlert>(engine, canvas, "DialogAlert", kPlain); break;
            case DialogType::Confirm:
                BuildTextDialog<DialogControllerConfirm>(engine, canvas, "DialogConfirm", kPlain);
                break;
            case DialogType::Select:
                BuildTextDialog<DialogControllerSelect>(engine, canvas, "DialogSelect", kSelect);
                break;
            case DialogType::Kukjin:
                BuildTextDialog<DialogControllerKukjin>(engine, canvas, "DialogKukjin", kSelect);
                break;
            case DialogType::Go: BuildTextDialog<DialogControllerGo>(engine, canvas, "DialogGo", kScore, "Go", "Stop"); break;
            case DialogType::Info: BuildTextDialog<DialogControllerInfo>(engine, canvas, "DialogInfo", kScore); break;
            case DialogType::Lang: BuildTextDialog<DialogControllerLang>(engine, canvas, "DialogLang", kPlain); break;
            case DialogType::Ranking: BuildRankingDialog(engine, canvas); break;
            default: Log::Error("Unknown dialog kind " + std::to_string(static_cast<int>(kind))); break;
        }
    }
}

}  // namespace pelmora
