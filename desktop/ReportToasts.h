#pragma once
// What the player must know (Report::Problem: bad input refused, data kept aside, storage not
// written, services turned off) shown in the window as toasts at the top of the screen, besides
// the line on stderr.
//
// Reports may come before the window is up (a damaged preference file at start-up) and from any
// thread (a service's worker): they wait in an inbox, and the window's loop takes them from
// there each frame. Each report stays long enough to read its length; up to three at once are
// stacked downwards in the upper half of the screen (the player's hand stays free), and the rest
// wait their turn, so several in a row are all seen. A report is wrapped to kColumns and shown in
// at most kMaxLines lines (stderr has it whole). The inbox keeps at most kMaxWaiting reports;
// past that the player is told how many more there were.
//
// They look like the game's toasts, with their text drawn as it stands: a report quotes outside
// input, and what looks like a colour tag there is the input's own text. The window's loop draws
// them over the game, and the services' screens over themselves (ScreenHost::drawOver).
#include <SDL.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/screens/ScreenKit.h"
#include "platform/sdl/render/SceneRenderer.h"
#include "platform/sdl/render/TextRenderer.h"

namespace pelmora {

class ReportToasts {
public:
    static constexpr std::size_t kMaxShown = 3;
    static constexpr std::size_t kMaxWaiting = 20;
    static constexpr std::size_t kColumns = 60;  // a report is wrapped to lines of this width
    static constexpr std::size_t kMaxLines = 6;
    static constexpr double kFadeSeconds = 0.4;

    // Listens to Report from now on.
    ReportToasts();
    ~ReportToasts();
    ReportToasts(const ReportToasts&) = delete;
    ReportToasts& operator=(const ReportToasts&) = delete;

    // On the window's thread, every frame once the title is drawn: the reports to draw now.
    // `now` is in seconds on any steady clock; a report's time starts when it first shows.
    std::vector<sdl::ToastView> Views(double now);
    // How many reports have come on screen so far.
    std::size_t ShownCount() const { return shownCount_; }
    // How many wait in the inbox (any thread).
    std::size_t WaitingCount() const;

    // How long a report of this text stays: enough to read it, 5 to 15 seconds.
    static double ShowSeconds(std::string_view text);
    // The text in lines of at most `columns` (a wide character counts two), broken at blanks
    // where it can be, never inside a UTF-8 character.
    static std::vector<std::string> Wrap(std::string_view text, std::size_t columns = kColumns);

private:
    struct Inbox;
    struct Showing {
        std::string text;  // wrapped, lines joined by '\n'
        std::size_t lines = 1;
        double until = 0;
    };
    std::shared_ptr<Inbox> inbox_;  // shared with the listener, which may outlive a Report call
    int listenerId_ = 0;
    std::vector<Showing> showing_;
    std::size_t shownCount_ = 0;
};

// Where the reports' boxes go in the window, the table's `viewport` in it: the text 3/100 of the
// table high, padded by that height across and by half of it up and down.
std::vector<SDL_Rect> ReportBoxes(sdl::TextRenderer& text, const sdl::Viewport& viewport,
                                  const std::vector<sdl::ToastView>& views);
// Draws them over whatever is in the window now.
void DrawReports(sdl::Painter& painter, const sdl::Viewport& viewport, const std::vector<sdl::ToastView>& views);

}  // namespace pelmora
