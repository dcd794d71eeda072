#pragma once
// The table screen "Pelmora", built in code: the deck (the table controller's own object), the
// floor slots, both hands, both captured piles with their counters, the hint markers, the name
// plates, the dialog windows under "Canvas", the waiting area and the background.
#include "platform/engine/Engine.h"
#include "platform/engine/Math.h"

namespace pelmora {

// Sizes in table units; the camera shows 19.2 x 10.8 units.
constexpr float kCardWidth = 0.9f;
constexpr float kCardHeight = 1.4f;
constexpr int kFloorSlots = 16;  // every month and both bonus cards can lie on the floor at once

void BuildTableScreen(Engine& engine);
// Card shadows and blinking hint marks are pure decoration; headless runs leave them out (each
// costs a per-frame update).
void SetTableDecorations(bool on);
// Registers "Pelmora" (and, when the title screen is linked, "Login") with the engine.
void RegisterTableScreen(Engine& engine);

}  // namespace pelmora
