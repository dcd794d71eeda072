#pragma once
// The update offer opens the game's page in the store. The desktop opens web pages only: a store
// address "market://details?id=PACKAGE" is opened as the store's web page for that package, which
// is the settings' store web page (TitleSettings::storeWebPage, "store_web_page") followed by the
// package id; without that setting a store address opens nothing. An http or https address opens
// as it stands. Any other address is refused (nothing but a web page is handed to the system's
// opener).
#include <optional>
#include <string>
#include <string_view>

namespace pelmora::sdl {

// The web page to open for `url`, given the store web page setting; nullopt when none is opened.
std::optional<std::string> DesktopStoreAddress(std::string_view url, std::string_view storeWebPage);

// Opens the address with the system's opener (SDL_OpenURL), taking the store web page from the
// title settings; false, with one warning, when it is refused or the opener fails.
bool OpenStorePageOnDesktop(const std::string& url);

}  // namespace pelmora::sdl
