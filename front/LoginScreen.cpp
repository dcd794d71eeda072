#include "front/LoginScreen.h"

#include <string>
#include <vector>

#include "dialogs/DialogWindows.h"
#include "front/AdMobController.h"
#include "front/ConfigData.h"
#include "front/LoginRoom.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Presentation.h"
#include "services/GPGSManager.h"

namespace pelmora {
namespace {

// The title is laid out in table units: 19.2 wide and 10.8 high, centred on (0, 0).
GameObject* Place(Engine& engine, GameObject* parent, const char* name, float x, float y) {
    GameObject* o = engine.CreateObject(name, parent);
    o->SetLocalPosition({x, y, 0});
    return o;
}

Button* AddButton(Engine& engine, GameObject* parent, const char* name, const char* caption, float x, float y,
                  Vec2 size = {3.6f, 0.8f}) {
    auto* b = Place(engine, parent, name, x, y)->AddComponent<Button>();
    b->caption = caption;
    b->size = size;
    return b;
}

Toggle* AddToggle(Engine& engine, GameObject* parent, const char* name, const char* caption, float x, float y) {
    auto* t = Place(engine, parent, name, x, y)->AddComponent<Toggle>();
    t->caption = caption;
    t->size = {2.4f, 0.6f};
    return t;
}

TextLabel* AddLabel(Engine& engine, GameObject* parent, const char* name, const std::string& text, float x, float y,
                    float size, TextLabel::Align align = TextLabel::Align::Center) {
    auto* l = Place(engine, parent, name, x, y)->AddComponent<TextLabel>();
    l->text = text;
    l->size = size;
    l->align = align;
    return l;
}

InputField* AddInput(Engine& engine, GameObject* parent, const char* name, const char* placeholder, float x, float y,
                     Vec2 size) {
    auto* f = Place(engine, parent, name, x, y)->AddComponent<InputField>();
    f->placeholder = placeholder;
    f->size = size;
    return f;
}

// The language dialog's window, made big enough for the six phrase fields in two columns, each
// with its label above it; the title and the buttons move to the window's edges.
constexpr Vec2 kPhraseWindow{12.4f, 7.2f};
constexpr float kPhraseColumnX = 3.0f;
constexpr float kPhraseRowY[3] = {1.45f, 0.05f, -1.35f};
constexpr Vec2 kPhraseField{5.4f, 0.7f};
constexpr const char* kPhraseGroup = "Phrases";

const char* const kPhraseNames[6] = {LoginObjects::InputStart, LoginObjects::InputSelect, LoginObjects::InputGo,
                                     LoginObjects::InputStop,  LoginObjects::InputGood,   LoginObjects::InputBad};

GameObject* LangWindow(GameObject* canvas) { return canvas ? canvas->Find("DialogLang/Window") : nullptr; }

void BuildPhraseFields(Engine& engine, GameObject* canvas) {
    GameObject* window = LangWindow(canvas);
    if (!window) return;
    if (auto* background = window->GetComponent<Image>()) background->size = kPhraseWindow;
    auto moveY = [window](const char* name, float y) {
        if (GameObject* o = window->Find(name)) {
            Vec3 p = o->LocalPosition();
            o->SetLocalPosition({p.x, y, p.z});
        }
    };
    moveY("Title", 2.95f);
    moveY("Message", 2.4f);
    moveY("OK", -2.65f);
    moveY("Cancel", -2.65f);

    GameObject* group = engine.CreateObject(kPhraseGroup, window);
    group->SetLocalPosition({0, 0, -0.01f});
    const char* labels[] = {"When the game starts", "When a card is to be chosen", "When Go or Stop is asked",
                            "After the score, at a Stop", "After a good move", "After a bad move"};
    const char* hints[] = {"Game start", "Select card", "Go or Stop", "Score stop", "Good", "Bad"};
    for (int i = 0; i < 6; ++i) {
        float x = (i % 2 == 0 ? -1.0f : 1.0f) * kPhraseColumnX;
        float y = kPhraseRowY[i / 2];
        AddLabel(engine, group, "Label", labels[i], x - kPhraseField.x / 2, y + 0.58f, 0.28f, TextLabel::Align::Left)
            ->color = Color(0.72f, 0.75f, 0.80f);
        AddInput(engine, group, kPhraseNames[i], hints[i], x, y, kPhraseField);
    }
}

// Points the title's phrase fields at the ones in the language dialog's window.
class PhraseFieldsBinding : public Component {
public:
    void Awake() override {
        auto* room = gameObject()->GetComponent<LoginRoom>();
        GameObject* window = LangWindow(gameObject());
        GameObject* group = window ? window->Find(kPhraseGroup) : nullptr;
        if (!room || !group) return;
        InputField** fields[6] = {&room->InputStart, &room->InputSelect, &room->InputGo,
                                  &room->InputStop,  &room->InputGood,   &room->InputBad};
        for (int i = 0; i < 6; ++i)
            if (GameObject* o = group->Find(kPhraseNames[i])) *fields[i] = o->GetComponent<InputField>();
    }
};

}  // namespace

void BuildLoginScreen(Engine& engine) {
    namespace N = LoginObjects;
    // The settings object comes first, so it wakes and starts before the title screen's controller.
    GameObject* configObject = engine.CreateObject("ConfigData");
    configObject->AddComponent<ConfigData>();
    configObject->AddComponent<GPGSManager>();  // the services controller lives with the settings
    configObject->AddComponent<AdMobController>();  // and so does the ad controller

    GameObject* canvas = engine.CreateObject(N::Canvas);

    // Top bar: the player's id on the left, the sign-in state on the right.
    AddInput(engine, canvas, N::ID, "ID", -7.0f, 4.6f, {4.0f, 0.7f})->interactable = false;
    AddLabel(engine, canvas, N::LoginID, "", 4.6f, 4.6f, 0.35f, TextLabel::Align::Right);
    AddButton(engine, canvas, N::Login, "Logout", 7.6f, 4.6f, {2.6f, 0.7f});
    AddButton(engine, canvas, N::SignIn, "Sign in", 7.6f, 3.7f, {2.6f, 0.7f});

    AddLabel(engine, canvas, "Title", "Pelmora", 0.0f, 3.2f, 1.2f);

    // The ways on, in one column.
    AddButton(engine, canvas, N::SingleGame, "Single Game", 0.0f, 1.5f);
    AddButton(engine, canvas, N::OnlineGame, "Online Game", 0.0f, 0.5f);
    AddButton(engine, canvas, N::Rank, "Ranking", 0.0f, -0.5f);
    AddButton(engine, canvas, N::Ads, "Free Points", 0.0f, -1.5f);
    AddButton(engine, canvas, N::Quit, "Quit", 0.0f, -2.5f);

    // Settings on the right.
    AddToggle(engine, canvas, N::Sound, "Sound", 6.6f, 1.5f);
    AddToggle(engine, canvas, N::Speech, "Speech", 6.6f, 0.7f);
    auto* drop = Place(engine, canvas, N::Language, 6.6f, -0.1f)->AddComponent<Dropdown>();
    drop->options = {"English", "한국어", "My phrases", "Edit phrases..."};
    drop->size = {3.2f, 0.7f};

    // Age rating, bottom left; the version, bottom right.
    auto* mark = Place(engine, canvas, N::Age18, -8.4f, -4.4f)->AddComponent<Image>();
    mark->size = {1.2f, 1.2f};
    AddLabel(engine, canvas, N::AgeText, "이 게임은 18세 이상 이용가입니다.", -3.6f, -4.4f, 0.3f);
    AddLabel(engine, canvas, N::Version, "", 9.2f, -5.0f, 0.3f, TextLabel::Align::Right);

    // The phrase editor lives in the language dialog's window, so that its six fields are part of
    // the modal dialog that asks whether to keep them. "SpeechEditor" stays the title's switch for
    // the editor: the title shows it while the dialog is up and hides it after.
    Place(engine, canvas, N::SpeechEditor, 0.0f, 0.0f)->SetActive(false);
    BuildDialogWindows(engine, canvas, {DialogType::Lang, DialogType::Confirm});
    BuildPhraseFields(engine, canvas);

    canvas->AddComponent<LoginRoom>();
    // After the title's controller has found its widgets, the phrase fields are bound to it.
    canvas->AddComponent<PhraseFieldsBinding>();
}

}  // namespace pelmora
