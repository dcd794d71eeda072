/*
 * Carries the behaviour behind the on-screen components: wrapping typed text so that rich text
 * shows it literally, reacting to user input on widgets, hit-testing boxes and passing sounds on.
 * PlainText writes spans, and UndoPlainText reads them back through PlainTextSpanAt, so both must
 * agree on the same tags. Widgets store their new state before calling a handler, and sounds go to
 * the one installed AudioOutput.
 */
#include "platform/engine/Presentation.h"

#include "platform/engine/GameObject.h"

namespace pelmora {
namespace {
AudioOutput* g_audio = nullptr;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` holds the lower-case `tag` at `at`, in any case.
bool TagAt(std::string_view text, std::size_t at, std::string_view tag) {
    // The first test keeps the unsigned subtraction from wrapping when `at` is past the end.
    if (at > text.size() || text.size() - at < tag.size()) return false;
    for (std::size_t i = 0; i < tag.size(); ++i)
        if (LowerAscii(text[at + i]) != tag[i]) return false;
    return true;
}

std::size_t FindTag(std::string_view text, std::string_view tag, std::size_t from) {
    for (std::size_t at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at + 1))
        if (TagAt(text, at, tag)) return at;
    return std::string_view::npos;
}
}  // namespace

std::string PlainText(std::string_view typed) {
    if (typed.find('<') == std::string_view::npos) return std::string(typed);
    std::string out(kPlainTextOpen);
    out.reserve(typed.size() + kPlainTextOpen.size() + kPlainTextClose.size());
    for (std::size_t i = 0; i < typed.size(); ++i) {
        out += typed[i];
        // A closing tag in the name: the span ends after its '<' and a new one holds the rest.
        if (typed[i] == '<' && TagAt(typed, i, kPlainTextClose)) {
            // Typed "a</noparse>" becomes "<noparse>a<</noparse><noparse>/noparse></noparse>": the
            // typed tag is cut after its '<', so neither piece holds a whole closing tag.
            out += kPlainTextClose;
            out += kPlainTextOpen;
        }
    }
    out += kPlainTextClose;
    return out;
}

std::optional<PlainTextSpan> PlainTextSpanAt(std::string_view text, std::size_t at) {
    if (!TagAt(text, at, kPlainTextOpen)) return std::nullopt;
    PlainTextSpan span;
    span.contentBegin = at + kPlainTextOpen.size();
    // The search passes over a lone '<' in the content, so "a<" followed by the closing tag gives
    // back "a<".
    std::size_t close = FindTag(text, kPlainTextClose, span.contentBegin);
    span.contentEnd = close == std::string_view::npos ? text.size() : close;
    span.end = close == std::string_view::npos ? text.size() : close + kPlainTextClose.size();
    return span;
}

std::string UndoPlainText(std::string_view labelText) {
    std::string out;
    out.reserve(labelText.size());
    std::size_t i = 0;
    while (i < labelText.size()) {
        if (labelText[i] == '<') {
            if (std::optional<PlainTextSpan> span = PlainTextSpanAt(labelText, i)) {
                out.append(labelText.substr(span->contentBegin, span->contentEnd - span->contentBegin));
                // Jumping past the span keeps its content from being scanned again, so a typed
                // "<noparse>" stays as text.
                i = span->end;
                continue;
            }
        }
        out += labelText[i++];
    }
    return out;
}

bool Widget::AcceptsTouch(Vec2 screenPoint) const {
    // An inactive widget refuses the touch before the filter is asked.
    if (!IsActiveAndEnabled()) return false;
    return !raycastFilter || raycastFilter(screenPoint);
}

bool Button::Press() {
    if (!interactable || !IsActiveAndEnabled()) return false;
    if (onClick) {
        // Running a copy keeps the callable alive even if the handler assigns a new onClick.
        auto fn = onClick;  // the handler may replace itself
        fn();
    }
    return true;
}

void Toggle::Set(bool on) {
    // Setting the current value again does not notify, which stops handlers that set each other
    // from looping.
    if (isOn == on) return;
    isOn = on;
    if (onValueChanged) onValueChanged(on);
}

void Dropdown::Select(int index) {
    if (index < 0 || index >= static_cast<int>(options.size()) || index == value) return;
    value = index;
    if (onValueChanged) onValueChanged(index);
}

void InputField::Submit(const std::string& typed) {
    text = typed;
    if (onEndEdit) onEndEdit(text);
}

bool BoxCollider::Contains(Vec3 p) const {
    Vec3 c = gameObject()->Position();
    Vec3 s = gameObject()->WorldScale();
    // Half extents around the centre: size 1 by 1.6 at scale 2 reaches 1 and 1.6 each way. Edges
    // count as inside, and z plays no part.
    float hw = size.x * s.x / 2, hh = size.y * s.y / 2;
    return p.x >= c.x - hw && p.x <= c.x + hw && p.y >= c.y - hh && p.y <= c.y + hh;
}

void SetAudioOutput(AudioOutput* out) { g_audio = out; }

void AudioSource::Play(int clipId) {
    // clip and playCount are updated even with no output installed, so headless runs can still
    // read them.
    clip = clipId;
    ++playCount;
    if (g_audio) g_audio->Play(this, clipId);
}

}  // namespace pelmora
