/*
 * Decides which web page, if any, an address leads to on the desktop, and has SDL open it.
 * OpenStorePageOnDesktop reads the setting and logs each failure, while DesktopStoreAddress works
 * from its two arguments alone. Both of its branches end in the WebAddress check, so whatever
 * reaches SDL has passed it.
 */
#include "desktop/screens/StoreAddress.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>

#include "front/TitleSettings.h"
#include "platform/engine/Log.h"

namespace pelmora::sdl {
namespace {

constexpr std::string_view kMarket = "market://details?id=";

bool StartsWith(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), s.begin(),
                      [](char p, char c) { return std::tolower(static_cast<unsigned char>(c)) == p; });
}

// A package name: letters, digits, '_' and '.'.
bool PackageName(std::string_view id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
    });
}

// A web address without blanks or control characters, with a host after the scheme.
bool WebAddress(std::string_view url) {
    std::size_t scheme = StartsWith(url, "https://") ? 8 : StartsWith(url, "http://") ? 7 : 0;
    if (scheme == 0 || url.size() == scheme || url[scheme] == '/') return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        // Unsigned, so UTF-8 bytes from 0x80 up pass; as negative chars they would count as
        // blanks.
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    });
}

}  // namespace

std::optional<std::string> DesktopStoreAddress(std::string_view url, std::string_view storeWebPage) {
    if (StartsWith(url, kMarket)) {
        std::string_view id = url.substr(kMarket.size());
        // An id such as "a.b&x=1" is refused at the '&'.
        if (storeWebPage.empty() || !PackageName(id)) return std::nullopt;
        // The whole page is checked too: the setting is outside input like the address.
        std::string page = std::string(storeWebPage) + std::string(id);
        if (!WebAddress(page)) return std::nullopt;
        return page;
    }
    if (WebAddress(url)) return std::string(url);
    return std::nullopt;
}

bool OpenStorePageOnDesktop(const std::string& url) {
    const std::string& storeWebPage = GetTitleSettings().storeWebPage;
    // Tested ahead of the general refusal so that the log names the missing setting.
    if (storeWebPage.empty() && StartsWith(url, kMarket)) {
        Log::Warning("OpenStorePage : no store web page set (store_web_page in the settings file), not opened : " +
                     url);
        return false;
    }
    std::optional<std::string> address = DesktopStoreAddress(url, storeWebPage);
    if (!address) {
        Log::Warning("OpenStorePage : not a store or web address, not opened : " + url);
        return false;
    }
    if (SDL_OpenURL(address->c_str()) != 0) {
        Log::Warning("OpenStorePage : cannot open " + *address + " : " + SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace pelmora::sdl
