#include "desktop/ReportToasts.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/engine/Report.h"

namespace pelmora {

struct ReportToasts::Inbox {
    mutable std::mutex mutex;
    std::deque<std::string> lines;
    std::size_t dropped = 0;  // reports that found the inbox full
};

namespace {

// The toasts' places are offsets from the screen's centre in pixels of a screen 1080 high. The
// renderer draws their text 3/100 of the screen high (32 of these pixels), a line takes about
// 1.2 times that, and the box adds the text's height around it.
constexpr int kTextUnits = 32;
constexpr int kLineUnits = 42;
constexpr int kTopUnits = -540 + 24;  // the first box's top edge
constexpr int kBottomUnits = 0;       // the stack keeps above the middle of the screen
constexpr int kGapUnits = 12;

int BoxUnits(std::size_t lines) { return static_cast<int>(lines) * kLineUnits + kTextUnits; }

// Bytes of the UTF-8 character that starts at s[i] (1 for a byte that starts none).
std::size_t CharBytes(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 1;
    if (i + n > s.size()) return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// Hangul and the other scripts of three- and four-byte characters are drawn about twice as wide.
std::size_t Columns(std::size_t bytes) { return bytes >= 3 ? 2 : 1; }

}  // namespace

ReportToasts::ReportToasts() : inbox_(std::make_shared<Inbox>()) {
    listenerId_ = Report::AddListener([inbox = inbox_](std::string_view line) {
        std::lock_guard lock(inbox->mutex);
        if (inbox->lines.size() < kMaxWaiting)
            inbox->lines.emplace_back(line);
        else
            ++inbox->dropped;
    });
}

ReportToasts::~ReportToasts() { Report::RemoveListener(listenerId_); }

std::size_t ReportToasts::WaitingCount() const {
    std::lock_guard lock(inbox_->mutex);
    return inbox_->lines.size();
}

double ReportToasts::ShowSeconds(std::string_view text) {
    // About twelve characters a second: a line of paths and reasons is not read at a novel's pace.
    return std::clamp(2.0 + static_cast<double>(text.size()) / 12.0, 5.0, 15.0);
}

std::vector<std::string> ReportToasts::Wrap(std::string_view text, std::size_t columns) {
    columns = std::max<std::size_t>(columns, 2);
    std::vector<std::string> lines;
    std::string line, word;
    std::size_t lineCols = 0, wordCols = 0;
    auto endLine = [&] {
        lines.push_back(std::move(line));
        line.clear();
        lineCols = 0;
    };
    auto endWord = [&] {
        if (word.empty()) return;
        if (lineCols > 0 && lineCols + 1 + wordCols > columns) endLine();
        if (lineCols > 0) {
            line += ' ';
            ++lineCols;
        }
        line += word;
        lineCols += wordCols;
        word.clear();
        wordCols = 0;
    };
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = CharBytes(text, i);
        if (n == 1 && (text[i] == ' ' || text[i] == '\n')) {
            endWord();
            ++i;
            continue;
        }
        // A word longer than a line (a path) is cut where the line is full.
        std::size_t cols = Columns(n);
        if (wordCols + cols > columns) {
            if (lineCols > 0) endLine();
            line = std::move(word);
            lineCols = wordCols;
            word.clear();
            wordCols = 0;
            endLine();
        }
        word.append(text.substr(i, n));
        wordCols += cols;
        i += n;
    }
    endWord();
    if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
    return lines;
}

std::vector<sdl::ToastView> ReportToasts::Views(double now) {
    showing_.erase(std::remove_if(showing_.begin(), showing_.end(), [now](const Showing& s) { return now >= s.until; }),
                   showing_.end());
    int bottom = kTopUnits;
    for (const Showing& s : showing_) bottom += BoxUnits(s.lines) + kGapUnits;
    while (showing_.size() < kMaxShown) {
        std::lock_guard lock(inbox_->mutex);
        std::string next;
        if (!inbox_->lines.empty())
            next = inbox_->lines.front();
        else if (inbox_->dropped > 0)
            next = std::to_string(inbox_->dropped) + " more problems were reported on stderr";
        else
            break;
        std::vector<std::string> lines = Wrap(next);
        if (lines.size() > kMaxLines) {
            lines.resize(kMaxLines);
            lines.back() = Wrap(lines.back(), kColumns - 2).front() + "\u2026";
        }
        // The next one waits while the upper half has no room for it; one is always shown.
        if (!showing_.empty() && bottom + BoxUnits(lines.size()) > kBottomUnits) break;
        if (!inbox_->lines.empty())
            inbox_->lines.pop_front();
        else
            inbox_->dropped = 0;
        Showing s;
        s.lines = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) s.text += (i ? "\n" : "") + lines[i];
        s.until = now + ShowSeconds(s.text);
        bottom += BoxUnits(s.lines) + kGapUnits;
        showing_.push_back(std::move(s));
        ++shownCount_;
    }

    std::vector<sdl::ToastView> views;
    int top = kTopUnits;
    for (const Showing& s : showing_) {
        int height = BoxUnits(s.lines);
        sdl::ToastView v;
        v.text = s.text;
        v.x = 0;
        v.y = top + height / 2;
        v.alpha = static_cast<float>(std::min(1.0, (s.until - now) / kFadeSeconds));
        views.push_back(std::move(v));
        top += height + kGapUnits;
    }
    return views;
}

namespace {
int TextPixels(const sdl::Viewport& viewport) { return std::max(10, viewport.h * 3 / 100); }
}  // namespace

std::vector<SDL_Rect> ReportBoxes(sdl::TextRenderer& text, const sdl::Viewport& viewport,
                                  const std::vector<sdl::ToastView>& views) {
    const int px = TextPixels(viewport);
    std::vector<SDL_Rect> boxes;
    for (const sdl::ToastView& v : views) {
        SDL_Point size = text.Measure(v.text, px, false, false);
        SDL_Rect r = sdl::SceneRenderer::ToastRect(viewport, v, size.x + 2 * px, size.y + 2 * (px / 2));
        r.x += viewport.x;
        r.y += viewport.y;
        boxes.push_back(r);
    }
    return boxes;
}

void DrawReports(sdl::Painter& painter, const sdl::Viewport& viewport, const std::vector<sdl::ToastView>& views) {
    if (views.empty()) return;
    SDL_RenderSetViewport(painter.Renderer(), nullptr);
    SDL_RenderSetClipRect(painter.Renderer(), nullptr);
    const int px = TextPixels(viewport);
    std::vector<SDL_Rect> boxes = ReportBoxes(painter.Text(), viewport, views);
    for (std::size_t i = 0; i < views.size(); ++i) {
        const SDL_Rect& box = boxes[i];
        const float a = views[i].alpha;
        painter.Fill(box, {0.12f, 0.12f, 0.12f, 0.86f * a});
        painter.Outline(box, {1, 1, 1, 0.3f * a});
        painter.Label(views[i].text, px, {1, 1, 1, a}, box.x + px, box.y + box.h / 2, sdl::TextAlign::Left, false,
                      false);
    }
}

}  // namespace pelmora
