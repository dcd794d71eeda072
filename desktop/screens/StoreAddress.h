#pragma once
// The update offer opens the game's page in the store. The desktop opens web pages only: a store
// address "market://details?id=PACKAGE" is opened as the store's web page for that package, an
// http or https address as it stands. Any other address is refused (nothing but a web page is
// handed to the system's opener).
#include <optional>
#include <string>
#include <string_view>

namespace pelmora::sdl {

std::optional<std::string> DesktopStoreAddress(std::string_view url);

// Opens the address with the system's opener (SDL_OpenURL); false, with a log line, when it is
// refused or the opener fails.
bool OpenStorePageOnDesktop(const std::string& url);

}  // namespace pelmora::sdl
