#include "dialogs/DialogKinds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "dialogs/DialogManager.h"
#include "dialogs/DialogTexts.h"
#include "dialogs/ScoreText.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Translate.h"

namespace pelmora {
namespace {

constexpr const char* kInvalidData = "Invalid dialog data!";

// The controller keeps a share of the record it shows. A record that nobody holds through a
// shared_ptr (built on the stack by hand) is only borrowed.
template <class Record>
std::shared_ptr<Record> ShareRecord(DialogData* data, Record* typed) {
    return std::shared_ptr<Record>(data->weak_from_this().lock(), typed);
}

// Runs the record's callback from a copy: the callback may replace itself, or leave the table
// and take this dialog's screen (and the record) down with it.
template <class Record, class... Args>
void RunCallback(const std::shared_ptr<Record>& data, Args... args) {
    if (!data) return;
    auto callback = data->Callback;
    if (callback) callback(args...);
}

TextLabel* LabelOf(GameObject* window, const char* name) {
    GameObject* o = window ? window->Find(name) : nullptr;
    return o ? o->GetComponent<TextLabel>() : nullptr;
}

void SetCaption(GameObject* window, const char* name, const std::string& caption) {
    GameObject* o = window ? window->Find(name) : nullptr;
    if (Button* b = o ? o->GetComponent<Button>() : nullptr) b->caption = caption;
}

// Each button of the card choice is named after the card it takes (the table has put the two
// pictures in before it asks).
void NameChoiceButtons(GameObject* window) {
    for (bool ok : {true, false}) {
        GameObject* o = window ? window->Find(ok ? "Card1" : "Card2") : nullptr;
        auto* picture = o ? o->GetComponent<SpriteRenderer>() : nullptr;
        std::string name = picture ? CardName(picture->sprite) : std::string();
        std::string caption = name.empty() ? (ok ? Tr("OK") : Tr("Cancel")) : FormatText(Tr("Take {0}"), {name});
        SetCaption(window, ok ? "OK" : "Cancel", caption);
    }
}

// Under Stop what it pays now; under Go the least the next Stop pays with the multipliers as they
// stand (the base score has to rise by one to be asked again, and the Go count goes up by one).
void WriteGoNotes(GameObject* window, const std::string& scoreText) {
    ScoreReading r = ReadScoreText(scoreText);
    TextLabel* go = LabelOf(window, "OKNote");
    TextLabel* stop = LabelOf(window, "CancelNote");
    if (!r.valid) {
        if (go) go->text.clear();
        if (stop) stop->text.clear();
        return;
    }
    // The text may hold any number (a damaged one, a peer's): the sums stay in the points' range.
    constexpr std::int64_t kTop = 1'000'000'000;
    const int nextGo = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{r.go} + 1, 1, 99));
    const int nextScore = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{r.score} + 1, 0, kTop));
    const std::int64_t later = std::min<std::int64_t>(std::int64_t{GoLineAmount(nextScore, nextGo)} * r.LaterFactor(), kTop);
    if (stop) stop->text = FormatText(Tr("Stop: paid {0} now"), {std::to_string(r.amount)});
    if (go) go->text = FormatText(Tr("Go {0}: {1} or more later"), {std::to_string(nextGo), std::to_string(later)});
}

double CurrentDpi() {
    Engine* engine = Engine::Current();
    return engine ? static_cast<double>(engine->Screen().dpi) : 160.0;
}

}  // namespace

int DialogDensityFactor(double dpi) {
    double x = dpi / 160.0;
    double down = std::floor(x);
    double frac = x - down;
    double f = down;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(down, 2.0) != 0.0)) f = down + 1;
    return static_cast<int>(f);
}

int BannerSizeToPixels(int size, double dpi) { return size * DialogDensityFactor(dpi); }

int PixelsToBannerSize(int size, double dpi) {
    int f = DialogDensityFactor(dpi);
    return f == 0 ? 0 : size / f;
}

// ---------------------------------------------------------------- title and message kinds

template <class Record, DialogType Kind>
void DialogControllerText<Record, Kind>::Start() {
    DialogManager::Instance().Regist(Kind, this);
}

template <class Record, DialogType Kind>
void DialogControllerText<Record, Kind>::Build(DialogData* data) {
    auto* typed = dynamic_cast<Record*>(data);
    if (!typed) {
        Log::Error(kInvalidData);
        return;
    }
    Data = ShareRecord(data, typed);
    if (LabelTitle) LabelTitle->text = typed->Title;
    if (LabelMessage) LabelMessage->text = typed->Message;
    if (LabelQuestion) LabelQuestion->text = QuestionLine(Kind, typed->Title);
    if constexpr (Kind == DialogType::Select) NameChoiceButtons(window);
    if constexpr (Kind == DialogType::Kukjin) {
        SetCaption(window, "OK", Tr("Animal"));
        SetCaption(window, "Cancel", Tr("Double Skin"));
    }
    if constexpr (Kind == DialogType::Go) WriteGoNotes(window, typed->Message);
}

template <class Record, DialogType Kind>
void DialogControllerNotice<Record, Kind>::OnClickOK() {
    RunCallback(this->Data);
    DialogManager::Instance().Pop();  // `this` may be gone by now: only the manager from here
}

template <class Record, DialogType Kind>
void DialogControllerAnswer<Record, Kind>::OnClickOK() {
    RunCallback(this->Data, true);
    Log::Info("OnClickOK");
    DialogManager::Instance().Pop();
}

template <class Record, DialogType Kind>
void DialogControllerAnswer<Record, Kind>::OnClickCancel() {
    RunCallback(this->Data, false);
    DialogManager::Instance().Pop();
}

template <class Record, DialogType Kind>
int DialogControllerAnswer<Record, Kind>::bannerSizeToPixels(int size) const {
    return BannerSizeToPixels(size, CurrentDpi());
}

template <class Record, DialogType Kind>
int DialogControllerAnswer<Record, Kind>::pixelsToBannerSize(int size) const {
    return PixelsToBannerSize(size, CurrentDpi());
}

template class DialogControllerText<DialogDataAlert, DialogType::Alert>;
template class DialogControllerText<DialogDataInfo, DialogType::Info>;
template class DialogControllerText<DialogDataConfirm, DialogType::Confirm>;
template class DialogControllerText<DialogDataSelect, DialogType::Select>;
template class DialogControllerText<DialogDataKukjin, DialogType::Kukjin>;
template class DialogControllerText<DialogDataGo, DialogType::Go>;
template class DialogControllerText<DialogDataLang, DialogType::Lang>;
template class DialogControllerNotice<DialogDataAlert, DialogType::Alert>;
template class DialogControllerNotice<DialogDataInfo, DialogType::Info>;
template class DialogControllerAnswer<DialogDataConfirm, DialogType::Confirm>;
template class DialogControllerAnswer<DialogDataSelect, DialogType::Select>;
template class DialogControllerAnswer<DialogDataKukjin, DialogType::Kukjin>;
template class DialogControllerAnswer<DialogDataGo, DialogType::Go>;
template class DialogControllerAnswer<DialogDataLang, DialogType::Lang>;

// ---------------------------------------------------------------- ranking

void DialogControllerRanking::Start() { DialogManager::Instance().Regist(DialogType::Ranking, this); }

void DialogControllerRanking::Build(DialogData* data) {
    auto* typed = dynamic_cast<DialogDataRanking*>(data);
    if (!typed) {
        Log::Error(kInvalidData);
        return;
    }
    Data = ShareRecord(data, typed);
    if (LabelTitle) LabelTitle->text = typed->Title;
    if (LabelScoreMsg) LabelScoreMsg->text = "Your score is : " + std::to_string(typed->Score);
    if (LabelRankings) LabelRankings->text = typed->rankings;
}

void DialogControllerRanking::OnClickOK() {
    RunCallback(Data, true);
    Log::Info("OnClickOK");
    DialogManager::Instance().Pop();
}

void DialogControllerRanking::OnClickCancel() {
    RunCallback(Data, false);
    DialogManager::Instance().Pop();
}

}  // namespace pelmora
