#include "front/LoginScreen.h"

#include <string>
#include <vector>

#include "dialogs/DialogWindows.h"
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

}  // namespace

void BuildLoginScreen(Engine& engine) {
    namespace N = LoginObjects;
    // The settings object comes first, so it wakes and starts before the title screen's controller.
    GameObject* configObject = engine.CreateObject("ConfigData");
    configObject->AddComponent<ConfigData>();
    configObject->AddComponent<GPGSManager>();  // the services controller lives with the settings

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

    // The phrase editor: six fields on the left, shown while the language dialog asks to keep them.
    GameObject* editor = Place(engine, canvas, N::SpeechEditor, -6.2f, 0.0f);
    const char* names[] = {N::InputStart, N::InputSelect, N::InputGo, N::InputStop, N::InputGood, N::InputBad};
    const char* hints[] = {"Game start", "Select card", "Go or Stop", "Score stop", "Good", "Bad"};
    for (int i = 0; i < 6; ++i)
        AddInput(engine, editor, names[i], hints[i], 0.0f, 2.5f - 0.9f * static_cast<float>(i), {5.2f, 0.7f});
    editor->SetActive(false);

    BuildDialogWindows(engine, canvas, {DialogType::Lang, DialogType::Confirm});

    canvas->AddComponent<LoginRoom>();
}

}  // namespace pelmora
