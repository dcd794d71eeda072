#pragma once
// The title screen "Login" as objects: the settings object, the "Canvas" with the title widgets
// (named as in LoginObjects), the phrase editor's fields, the language and confirm dialog windows,
// and the LoginRoom controller on the canvas. Register it with engine.RegisterScreen("Login", BuildLoginScreen).
#include "platform/engine/Engine.h"

namespace pelmora {

inline constexpr const char* LoginScreenName = "Login";

void BuildLoginScreen(Engine& engine);

}  // namespace pelmora
