/*
 * Builds full 50-card tables from partly named deals and drives a game against the computer
 * through the login room, taps and dialog buttons. EnterTable must come first, as it creates the
 * engine and sets gm; then RunToPlay, and after that PlayMine and LetTheirsPlay as the turns fall.
 * Both turn helpers watch the settles counter that the observer raises, so a game that ends
 * mid-turn ends the wait too. The readers at the end copy card ids out of the live table.
 */
#include "tests/support/TableFixture.h"

#include <algorithm>
#include <set>

namespace pelmora::testing {

// Floor slots 0 to 3 take positions 49 to 46 and slots 4 to 7 take 35 to 32. The opponent has 45
// to 41 and 31 to 27, the local hand 40 to 36 and 26 to 22, the deck 21 down to 0. These ranges
// must stay disjoint, or Table() would write one named card over another.
int FloorPosition(int slot) { return slot < 4 ? 49 - slot : 35 - (slot - 4); }
int TheirsPosition(int slot) { return slot < 5 ? 45 - slot : 31 - (slot - 5); }
int MinePosition(int slot) { return slot < 5 ? 40 - slot : 26 - (slot - 5); }
int DeckPosition(int fromTop) { return 21 - fromTop; }

std::vector<int> Deal::Table() const {
    std::vector<int> t(kDealtCards, -1);
    std::set<int> used;
    auto put = [&](int pos, int id) {
        t[static_cast<std::size_t>(pos)] = id;
        used.insert(id);
    };
    for (std::size_t i = 0; i < floor.size(); ++i) put(FloorPosition(static_cast<int>(i)), floor[i]);
    for (std::size_t i = 0; i < mine.size(); ++i) put(MinePosition(static_cast<int>(i)), mine[i]);
    for (std::size_t i = 0; i < theirs.size(); ++i) put(TheirsPosition(static_cast<int>(i)), theirs[i]);
    for (std::size_t i = 0; i < deck.size(); ++i) put(DeckPosition(static_cast<int>(i)), deck[i]);
    // The rest go in month by month (one card of each month in turn), so that unnamed places never
    // add up to a Shake or four of a month; unnamed bonus cards go to the bottom of the deck.
    std::vector<int> rest;
    for (int id : {48, 49})
        if (!used.count(id)) rest.push_back(id);
    for (int k = 0; k < 4; ++k)
        for (int m = 0; m < 12; ++m)
            if (!used.count(4 * m + k)) rest.push_back(4 * m + k);
    // An empty deal gets 48 and 49 at positions 0 and 1, then 0, 4, 8 up to 44 at positions 2 to
    // 13, and 1 at 14. An id named twice would leave one gap too few, and the last id in rest
    // would be missing from the table.
    std::size_t next = 0;
    for (auto& v : t)
        if (v < 0) v = rest[next++];
    return t;
}

std::string Deal::Text() const {
    std::string s;
    for (int id : Table()) s += std::to_string(id) + ":";
    return s;
}

bool LogLines::Has(const std::string& s) const { return Count(s) > 0; }
int LogLines::Count(const std::string& s) const {
    return static_cast<int>(std::count(lines.begin(), lines.end(), s));
}

void TableFixture::SetUp() {
    SetPrefs(&prefs);
    InstallHostPlugin(&host);
    DialogManager::Instance().Reset();
    GameManager::QueuedDeals.clear();
    watch_.f = this;
}

void TableFixture::TearDown() {
    // The table may be gone (a test that leaves it): ask for the live one, never the old pointer.
    if (GameManager* live = GameManager::m_Instance) live->SetObserver(nullptr);
    // The engine goes before the preferences and the plugin are withdrawn, since both are members
    // of this fixture that the running table may still use.
    engine.reset();
    DialogManager::Instance().Reset();
    GameManager::QueuedDeals.clear();
    InstallHostPlugin(nullptr);
    SetPrefs(nullptr);
}

void TableFixture::EnterTable(std::vector<Deal> deals, std::uint64_t seed) {
    for (auto& d : deals) GameManager::QueuedDeals.push_back(d.Table());
    engine = std::make_unique<Engine>(std::make_unique<FixedStepClock>(1.0 / 60), seed);
    engine->Screen().width = 1920;
    engine->Screen().height = 1080;
    RegisterTableScreen(*engine);
    engine->LoadScreen("Login");
    engine->Step();
    LoginRoom::GetI()->OnSingleGame();
    gm = engine->FindObjectOfType<GameManager>();
    ASSERT_NE(gm, nullptr);
    gm->SetObserver(&watch_);
    engine->Step();  // the table's start-up and the first frame, which starts the deal
}

bool TableFixture::RunUntil(const std::function<bool()>& condition, Seconds limit) {
    return engine->RunUntil(condition, limit);
}

void TableFixture::RunToPlay() { ASSERT_TRUE(RunUntil([this] { return gm->FirstStart == 2; }, 30_s)); }

Card* TableFixture::CardById(int id) const {
    for (Card* c : engine->FindObjectsOfType<Card>())
        if (c->Index == id) return c;
    return nullptr;
}

void TableFixture::Tap(int cardId) {
    Card* c = CardById(cardId);
    ASSERT_NE(c, nullptr);
    engine->InjectPointerRelease(engine->WorldToScreen(c->gameObject()->Position()));
    engine->Step();
}

// Uses up one answer per question, from the front: {false, true} presses Cancel on the first and
// OK on the second. Dialogs of other kinds leave the list as it is, and with no answers left a
// question stays open.
bool TableFixture::AnswerIfAsked(std::vector<bool>& answers) {
    DialogController* shown = DialogManager::Instance().CurrentDialog();
    if (!shown || answers.empty()) return false;
    if (!dynamic_cast<DialogControllerGo*>(shown) && !dynamic_cast<DialogControllerSelect*>(shown) &&
        !dynamic_cast<DialogControllerKukjin*>(shown))
        return false;
    bool ok = answers.front();
    answers.erase(answers.begin());
    GameObject* button = shown->window->Find(ok ? "OK" : "Cancel");
    return button && button->GetComponent<Button>()->Press();
}

void TableFixture::PlayMine(int cardId, std::vector<bool> answers) {
    ASSERT_EQ(gm->CurTurn, PLAYERTURN);
    // Read before the tap, because the tap's own frame may already settle the game.
    int before = settles;
    Tap(cardId);
    ASSERT_EQ(gm->TouchedCard != nullptr || IsBonusCard(cardId), true) << "the tap did not pick card " << cardId;
    // For a bonus card the wait is only until CardMove is back at 0, not for a change of turn, and
    // the answers are not used.
    if (IsBonusCard(cardId)) {
        RunUntil([this] { return gm->CardMove == 0; }, 5_s);
        return;
    }
    bool done = RunUntil(
        [&] {
            AnswerIfAsked(answers);
            return settles > before || (gm->CurTurn == OTHERTURN && gm->TouchedCard == nullptr);
        },
        60_s);
    ASSERT_TRUE(done) << "the turn of card " << cardId << " did not end";
}

void TableFixture::LetTheirsPlay(std::vector<bool> answers) {
    ASSERT_EQ(gm->CurTurn, OTHERTURN);
    int before = settles;
    bool done = RunUntil(
        [&] {
            AnswerIfAsked(answers);
            // The turn coming back is not enough: FirstStart must be 2 as well, so that the next
            // PlayMine finds play open.
            return settles > before || (gm->CurTurn == PLAYERTURN && gm->TouchedCard == nullptr && gm->FirstStart == 2);
        },
        60_s);
    ASSERT_TRUE(done) << "the computer's turn did not end";
}

std::vector<int> TableFixture::Row(TurnType side, int row) const {
    std::vector<int> out;
    for (GameObject* o : gm->PileRow(side, row)->Children()) out.push_back(o->GetComponent<Card>()->Index);
    return out;
}

std::vector<int> TableFixture::Slot(int floorSlot) const {
    std::vector<int> out;
    for (GameObject* o : gm->BadakSlot(floorSlot)->Children()) out.push_back(o->GetComponent<Card>()->Index);
    return out;
}

// Empty slots add nothing, so an index in the result is the slot number only while every slot
// holds one card.
std::vector<int> TableFixture::Hand(TurnType side) const {
    std::vector<int> out;
    for (int i = 0; i < 10; ++i)
        for (GameObject* o : gm->HandSlot(side, i)->Children()) out.push_back(o->GetComponent<Card>()->Index);
    return out;
}

std::vector<int> TableFixture::FloorIds() const {
    std::vector<int> out;
    for (Card* c : gm->BadakCards()) out.push_back(c->Index);
    return out;
}

}  // namespace pelmora::testing
