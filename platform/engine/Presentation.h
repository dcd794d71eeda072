#pragma once
// What the screen shows, as data on components: pictures, text labels, screen widgets, touch
// areas and sound players. The desktop front end draws and plays them; headless runs only keep them.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace pelmora {

// A picture: which image, its draw order within its drawing layer, and its tint.
class SpriteRenderer : public Component {
public:
    int sprite = -1;  // picture id; -1 draws nothing
    int order = 0;
    Color color = Color::White();
    std::string layer = "Default";
    Vec2 size{1.0f, 1.6f};  // in table units at scale 1
    bool visible = true;
};

// A text label; rich-text colour tags such as "<color=#00bb00>3</color>" stay in the text. A
// player's name goes in through PlainText.
class TextLabel : public Component {
public:
    std::string text;
    Color color = Color::White();
    float size = 0.3f;  // glyph height in table units
    enum class Align { Left, Center, Right } align = Align::Center;
};

// ---- text typed outside the game, in a label's rich text

// A player's name (or anything else a player typed) as it goes into a label's rich text: the label
// shows it exactly as typed, and nothing in it opens, closes or changes the game's own tags around
// it. A text without '<' comes back as it is; any other goes into one "<noparse>...</noparse>"
// span, split after the '<' of each "</noparse>" it holds so that the span ends where it should.
// For every byte string s, the rich-text parser draws PlainText(s) as s, and
// UndoPlainText(PlainText(s)) == s.
std::string PlainText(std::string_view typed);

// A label's text with each PlainText span back to the text it holds; the game's own tags stay.
// A log line that tells what a label says gives a name this way, as the player typed it.
std::string UndoPlainText(std::string_view labelText);

inline constexpr std::string_view kPlainTextOpen = "<noparse>";
inline constexpr std::string_view kPlainTextClose = "</noparse>";  // tag names match in any case

// A PlainText span opening at text[at]: its content and where the text goes on after it. A span
// without its closing tag runs to the end of the text. The rich-text parser and UndoPlainText
// read spans through this one function.
struct PlainTextSpan {
    std::size_t contentBegin = 0, contentEnd = 0;
    std::size_t end = 0;  // just past the closing tag
};
std::optional<PlainTextSpan> PlainTextSpanAt(std::string_view text, std::size_t at);

// ---- screen widgets (laid out in table units like everything else)

struct ColorBlock {
    Color normalColor = Color::White();
    Color highlightedColor = Color(0.96f, 0.96f, 0.96f);
    Color pressedColor = Color(0.78f, 0.78f, 0.78f);
    Color disabledColor = Color(0.78f, 0.78f, 0.78f, 0.5f);
};

class Widget : public Component {
public:
    Vec2 size{2.0f, 0.6f};
    bool interactable = true;  // "clickable"
    // Whether a touch at a screen point may reach this widget; by default every point may.
    std::function<bool(Vec2)> raycastFilter;
    bool AcceptsTouch(Vec2 screenPoint) const;
};

class Button : public Widget {
public:
    std::string caption;
    ColorBlock colors;
    std::function<void()> onClick;
    // A press by the user: runs onClick when the button is active and clickable.
    bool Press();
};

class Toggle : public Widget {
public:
    std::string caption;
    bool isOn = false;
    std::function<void(bool)> onValueChanged;
    void Set(bool on);                // as the user would: notifies on change
    void SetWithoutNotify(bool on) { isOn = on; }
};

class Dropdown : public Widget {
public:
    std::vector<std::string> options;
    int value = 0;
    std::function<void(int)> onValueChanged;
    void Select(int index);           // as the user would: notifies on change
    void SetWithoutNotify(int index) { value = index; }
};

class InputField : public Widget {
public:
    std::string text;
    std::string placeholder;
    std::function<void(const std::string&)> onEndEdit;
    void Submit(const std::string& typed);
};

class Image : public Widget {
public:
    int sprite = -1;
    Color color = Color::White();
};

// ---- touch and sound

// The box a touch can hit, centred on its object, size in table units before the object's scale.
class BoxCollider : public Component {
public:
    Vec2 size{1.0f, 1.6f};
    bool enabled = false;
    bool Contains(Vec3 worldPoint) const;
};

// Receives the sounds of all players; the desktop front end installs one.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Plays a clip on the given player, replacing what that player was playing.
    virtual void Play(const void* player, int clip) = 0;
};
void SetAudioOutput(AudioOutput* out);

class AudioSource : public Component {
public:
    int clip = -1;        // the clip last played
    int playCount = 0;    // how many times Play was called (tests and the front end read it)
    void Play(int clipId);
};

}  // namespace pelmora
