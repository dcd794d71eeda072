#pragma once
// The achievements screen: each achievement with its progress (a bar, the steps done, a mark
// when completed; a hidden one shows as hidden until it is completed), and a close button.
#include <functional>
#include <string>
#include <vector>

#include "platform/gameservices/GameServices.h"
#include "desktop/screens/ModalScreen.h"
#include "platform/engine/Translate.h"

namespace pelmora::sdl {

struct AchievementsContent {
    bool loaded = true;
    std::vector<AchievementRecord> records;
    // The name a player reads for an achievement id (the id itself when empty).
    std::function<std::string(const std::string& id)> nameOf;
};

class AchievementsScreen : public ModalScreen {
public:
    explicit AchievementsScreen(AchievementsContent content);

    void Handle(const SDL_Event& event, const ScreenFrame& frame) override;
    void Draw(Painter& painter, const ScreenFrame& frame) override;
    bool Done() const override { return done_; }
    void Abandon() override { done_ = true; }

    static constexpr int kVisibleRows = 6;

private:
    AchievementsContent content_;
    ScreenButton close_{Tr("Close")};
    std::size_t first_ = 0;
    bool done_ = false;
};

}  // namespace pelmora::sdl
