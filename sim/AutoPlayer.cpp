/*
 * Decides what the local player does next and carries it out as input. BeforeFrame first applies
 * the pause and idle checks, then asks Plan for one intent and either presses a button or releases
 * the pointer over a card. Plan tries the way into an online game first, then an open question,
 * then a hand card. Planning uses up script steps, so a planned intent has to be acted on rather
 * than asked for again. NextActionFrame makes a similar test without choosing, and notes an idle
 * table for BeforeFrame.
 */
#include "sim/AutoPlayer.h"

#include <array>

#include <sstream>

#include "dialogs/DialogKinds.h"
#include "dialogs/DialogManager.h"
#include "flow/CardRule.h"
#include "flow/Player.h"
#include "front/LoginRoom.h"
#include "online/WaitRoom.h"
#include "platform/engine/Presentation.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Report.h"
#include "table/GameManager.h"

namespace pelmora {

// The match is exact, including case; for an unknown word out keeps its former value.
bool AutoPlayer::ParsePolicy(const std::string& text, Policy& out) {
    if (text == "random") out = Policy::Random;
    else if (text == "rule") out = Policy::Rule;
    else if (text == "script") out = Policy::Script;
    else return false;
    return true;
}

// Steps are appended to out, so the caller passes an empty vector for a fresh script; on failure
// the steps before the bad token remain in it.
bool AutoPlayer::ParseScript(const std::string& text, std::vector<Step>& out, std::string& error) {
    std::string cleaned = text;
    for (char& c : cleaned)
        if (c == ',') c = ' ';
    std::istringstream in(cleaned);
    std::string tok;
    std::size_t number = 0;
    while (in >> tok) {
        ++number;
        if (tok == "ok" || tok == "go") {
            // The card value of -1 marks an answer, which is how Decide and PickSlot tell whether
            // the front step is meant for them.
            out.push_back({-1, true});
        } else if (tok == "cancel" || tok == "stop") {
            out.push_back({-1, false});
        } else if (tok.find_first_not_of("0123456789") == std::string::npos && tok.size() <= 2 && std::stoi(tok) < 50) {
            // The digit and length tests run before stoi, so it cannot throw: "07" gives 7 and
            // "49" passes, while "50" and "007" are refused.
            out.push_back({std::stoi(tok), false});
        } else {
            error = "token " + std::to_string(number) + " " + Report::Quote(tok) +
                    " is not a card id (0..49), ok, cancel, go or stop";
            return false;
        }
    }
    return true;
}

AutoPlayer::AutoPlayer(Engine& engine, Policy policy, std::uint64_t seed)
    : engine_(engine), policy_(policy), rng_(seed) {}

// Replaces whatever was left and clears the fault, so a player stopped by a wrong card can act
// again, with steps counted from one.
void AutoPlayer::SetScript(std::vector<Step> steps) {
    script_.assign(steps.begin(), steps.end());
    scriptUsed_ = 0;
    scriptFault_.clear();
}

// True only on the local turn, with no card already touched, no pile in motion and at least one
// hand card that accepts a touch.
bool AutoPlayer::MayTap(const GameManager& gm) const {
    if (gm.CurTurn != PLAYERTURN || gm.TouchedCard || gm.Dialog() == 1) return false;
    Player* p = Player::m_Instance && !Player::m_Instance->IsDestroyed() ? Player::m_Instance : Player::GetI();
    if (!p || p->CardCount < 1) return false;
    if (GameManager::PileMoving(gm.YouArea)) return false;
    for (int i = 0; i < 10; ++i)
        if (Card* c = gm.HandCard(PLAYERTURN, i); c && c->isCanTouch) return true;
    return false;
}

GameObject* AutoPlayer::OnlineButton() const {
    // The level indexes waitslot below, so anything outside 0 to 3 ends here, including the
    // default -1.
    if (onlineLevel_ < 0 || onlineLevel_ > 3) return nullptr;
    auto clickable = [](GameObject* o) -> GameObject* {
        if (!o || !o->ActiveInHierarchy()) return nullptr;
        const Button* b = o->GetComponent<Button>();
        return b && b->interactable && b->IsActiveAndEnabled() ? o : nullptr;
    };
    if (engine_.ActiveScreen() == "Login") {
        GameObject* canvas = engine_.Find(LoginObjects::Canvas);
        return clickable(canvas ? canvas->Find(LoginObjects::OnlineGame) : nullptr);
    }
    GameManager* gm = GameManager::m_Instance;
    if (!gm || gm->IsDestroyed() || gm->m_Mode != 0) return nullptr;
    WaitRoom* room = WaitRoom::m_Instance && !WaitRoom::m_Instance->IsDestroyed() ? WaitRoom::m_Instance : WaitRoom::GetI();
    // The slot is offered only while myCheck is still -1; after that the player stops pressing.
    if (!room || room->IsDestroyed() || !room->isActivated || room->myCheck != -1) return nullptr;
    Button* slot = room->waitslot[static_cast<std::size_t>(onlineLevel_)].button;
    return slot ? clickable(slot->gameObject()) : nullptr;
}

std::uint64_t AutoPlayer::NextActionFrame() const {
    if (onlineLevel_ >= 0 && OnlineButton()) return std::max(engine_.FrameCount() + 1, restUntil_);
    GameManager* gm = GameManager::m_Instance;
    if (!gm || gm->IsDestroyed() || gm->FirstStart != 2 || (QuestionKind(*gm) < 0 && !MayTap(*gm))) {
        // Remembering the step count lets BeforeFrame return at once until the engine has stepped
        // again.
        idleAtStep_ = engine_.StepCount();
        return kNoAction;
    }
    return std::max(engine_.FrameCount() + 1, restUntil_);
}

// The online button is looked for before the table is tested, because it may be needed when no
// game is running. An empty intent means there is nothing to do now.
AutoPlayer::Intent AutoPlayer::Plan() {
    Intent intent;
    if (GameObject* button = onlineLevel_ >= 0 ? OnlineButton() : nullptr) {
        intent.kind = Intent::Kind::PressButton;
        intent.button = button;
        return intent;
    }
    GameManager* gm = GameManager::m_Instance;
    if (!gm || gm->IsDestroyed() || gm->FirstStart != 2 || !scriptFault_.empty()) return intent;
    // A question goes before a tap, and finding its button already makes the decision, which may
    // take a step from the script.
    if (GameObject* button = QuestionButton(*gm)) {
        intent.kind = Intent::Kind::PressButton;
        intent.button = button;
        return intent;
    }
    if (!MayTap(*gm)) return intent;
    int slot = PickSlot(*gm);
    if (slot < 0) return intent;
    intent.kind = Intent::Kind::TapCard;
    intent.card = gm->HandCard(PLAYERTURN, slot);
    return intent;
}

void AutoPlayer::BeforeFrame() {
    // A human needs a moment: two frames between actions.
    std::uint64_t frame = engine_.FrameCount() + 1;
    if (frame < restUntil_ || idleAtStep_ == engine_.StepCount()) return;
    Intent intent = Plan();
    if (intent.kind == Intent::Kind::PressButton) {
        Button* b = intent.button->GetComponent<Button>();
        // A refused press is neither counted nor followed by a pause.
        if (!b || !b->Press()) {
            Log::Error("AutoPlayer could not press the button");
            return;
        }
        ++answers_;
        // Acting in frame 10 sets this to 13, so frames 11 and 12 pass without action.
        restUntil_ = frame + 3;
    } else if (intent.kind == Intent::Kind::TapCard) {
        engine_.InjectPointerRelease(engine_.WorldToScreen(intent.card->gameObject()->Position()));
        ++taps_;
        restUntil_ = frame + 3;
    }
}

// Which answer to give: kind 0 Go (true = Go), 1 Select (true = the card pictured first),
// 2 Kukjin (true = animal).
bool AutoPlayer::Decide(GameManager& gm, int kind) {
    // A scripted answer is used only if it is at the front. When a card id stands there, or the
    // script is empty, the question is answered by the rules below and the script stays as it is.
    if (policy_ == Policy::Script && !script_.empty() && script_.front().card < 0) {
        bool ok = script_.front().ok;
        script_.pop_front();
        ++scriptUsed_;
        return ok;
    }
    if (policy_ == Policy::Random) return rng_.Range(0, 2) == 1;
    switch (kind) {
        case 0: return gm.Score2 == 0;  // Go while the opponent has no point
        case 1: {
            // Mirror of the computer's choice: the card of higher kind code.
            const SpriteRenderer* a = gm.SelectCard1;
            const SpriteRenderer* b = gm.SelectCard2;
            if (!a || !b || a->sprite < 0 || b->sprite < 0 || a->sprite > 50 || b->sprite > 50) return true;
            // The comparison is strict, so two cards of equal kind code give false, the second
            // card.
            return KindCode(b->sprite) < KindCode(a->sprite);
        }
        default: {
            GameObject* skins = gm.PileRow(PLAYERTURN, 3);
            GameObject* animals = gm.PileRow(PLAYERTURN, 1);
            // Animal needs at most 7 skins and at least 4 animals: 7 and 4 give true, while 8 and
            // 4 or 7 and 3 give false.
            return !(GameManager::CardsIn(skins) >= 8 || GameManager::CardsIn(animals) < 4);
        }
    }
}

// The table's question and the dialog on screen must agree in both window name and controller
// type, so a question whose dialog is not the current one gives -1, as does a mere notice.
int AutoPlayer::QuestionKind(const GameManager& gm) {
    const auto& q = gm.QuestionOnScreen();
    if (!q || q->notice) return -1;
    DialogController* shown = DialogManager::Instance().CurrentDialog();
    if (!shown || !shown->window) return -1;
    std::string_view window = q->window;
    if (window == "DialogGo" && dynamic_cast<DialogControllerGo*>(shown)) return 0;
    if (window == "DialogSelect" && dynamic_cast<DialogControllerSelect*>(shown)) return 1;
    if (window == "DialogKukjin" && dynamic_cast<DialogControllerKukjin*>(shown)) return 2;
    return -1;
}

GameObject* AutoPlayer::QuestionButton(GameManager& gm) {
    int kind = QuestionKind(gm);
    if (kind < 0) return nullptr;
    DialogController* shown = DialogManager::Instance().CurrentDialog();
    return shown->window->Find(Decide(gm, kind) ? "OK" : "Cancel");
}

// Returns a hand slot from 0 to 9, or -1 when no card may be played or the script cannot be
// followed.
int AutoPlayer::PickSlot(GameManager& gm) {
    std::array<int, 10> occupied{};  // the hand slots with a card that may be played
    std::size_t count = 0;
    for (int i = 0; i < 10; ++i)
        if (Card* c = gm.HandCard(PLAYERTURN, i); c && c->isCanTouch) occupied[count++] = i;
    if (count == 0) return -1;
    if (policy_ == Policy::Script && !script_.empty() && script_.front().card >= 0) {
        int want = script_.front().card;
        // The script names a card, not a slot, so its id is searched among the playable cards
        // only.
        for (std::size_t k = 0; k < count; ++k)
            if (int i = occupied[k]; gm.HandCard(PLAYERTURN, i)->Index == want) {
                script_.pop_front();
                ++scriptUsed_;
                return i;
            }
        // Playing on by rule would make a run that looks scripted but is not.
        scriptFault_ = "step " + std::to_string(scriptUsed_ + 1) + " taps card " + std::to_string(want) +
                       ", which is not in the hand";
        // The step stays in the script, and while the fault text is set Plan makes no move at the
        // table.
        Log::Warning("AutoPlayer: script " + scriptFault_);
        return -1;
    }
    if (policy_ == Policy::Random)
        return occupied[static_cast<std::size_t>(rng_.Range(0, static_cast<int>(count)))];
    std::array<int, 13> scratch{};
    int slot = ChooseCardSlot(gm, PLAYERTURN, scratch);
    // A negative choice falls back to the first playable slot, which exists because count is above
    // zero here.
    return slot >= 0 ? slot : occupied.front();
}

}  // namespace pelmora
