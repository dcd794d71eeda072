#pragma once
// Where the version checks get their text pages from. The game's code asks FetchPage for a page
// and polls the fetch once per frame until it is done; the app installs the HTTP client as the
// source at start-up (services/HttpPageSource.h). Without an installed source every fetch is done
// at once and failed, so a version check simply reports that it found no version.
#include <functional>
#include <memory>
#include <string>

namespace pelmora {

class PageFetch {
public:
    virtual ~PageFetch() = default;
    virtual bool IsDone() const = 0;
    // Done, and the whole page arrived with a success status.
    virtual bool Succeeded() const = 0;
    virtual std::string Text() const = 0;
    virtual std::string Error() const = 0;
};

using PageSource = std::function<std::unique_ptr<PageFetch>(const std::string& url)>;

// Replaces the source; an empty one removes it.
void SetPageSource(PageSource source);
bool HasPageSource();
// Never null.
std::unique_ptr<PageFetch> FetchPage(const std::string& url);

}  // namespace pelmora
