#pragma once
// The eight dialog controllers, one per DialogType. Each registers itself with DialogManager when
// its scene starts and shows the records of its own kind.
//
//   Alert, Info                         OK only; the callback takes no argument.
//   Confirm, Select, Kukjin, Go, Lang   OK and Cancel; the callback gets true / false.
//   Ranking                             OK and Cancel; title, score line and ranking text.
//
// Button handlers run the record's callback first (the dialog is still on screen, so a record the
// callback pushes only queues), then close the dialog. The table answers on the user's behalf by
// calling the same handlers.
#include <memory>

#include "dialogs/DialogController.h"
#include "dialogs/DialogData.h"
#include "platform/engine/Presentation.h"

namespace pelmora {

// Screen-density helpers of the banner-sized kinds: f = screen dpi / 160 rounded to the nearest
// integer, halves to even.
int DialogDensityFactor(double dpi);
int BannerSizeToPixels(int size, double dpi);
int PixelsToBannerSize(int size, double dpi);  // 0 when the factor is 0

// Title, message and the record now shown, for every kind but Ranking.
template <class Record, DialogType Kind>
class DialogControllerText : public DialogController {
public:
    TextLabel* LabelTitle = nullptr;
    TextLabel* LabelMessage = nullptr;
    // The line that says what the dialog asks, in the player's language (none on a bare window).
    TextLabel* LabelQuestion = nullptr;
    std::shared_ptr<Record> Data;

    void Start() override;
    void Build(DialogData* data) override;
};

// The kinds with OK only.
template <class Record, DialogType Kind>
class DialogControllerNotice : public DialogControllerText<Record, Kind> {
public:
    virtual void OnClickOK();
};

// The kinds with OK and Cancel, sized in density-independent units.
template <class Record, DialogType Kind>
class DialogControllerAnswer : public DialogControllerText<Record, Kind> {
public:
    virtual void OnClickOK();
    virtual void OnClickCancel();
    // Density-independent units to screen pixels and back, at the current screen's dpi.
    int bannerSizeToPixels(int size) const;
    int pixelsToBannerSize(int size) const;
};

extern template class DialogControllerText<DialogDataAlert, DialogType::Alert>;
extern template class DialogControllerText<DialogDataInfo, DialogType::Info>;
extern template class DialogControllerText<DialogDataConfirm, DialogType::Confirm>;
extern template class DialogControllerText<DialogDataSelect, DialogType::Select>;
extern template class DialogControllerText<DialogDataKukjin, DialogType::Kukjin>;
extern template class DialogControllerText<DialogDataGo, DialogType::Go>;
extern template class DialogControllerText<DialogDataLang, DialogType::Lang>;
extern template class DialogControllerNotice<DialogDataAlert, DialogType::Alert>;
extern template class DialogControllerNotice<DialogDataInfo, DialogType::Info>;
extern template class DialogControllerAnswer<DialogDataConfirm, DialogType::Confirm>;
extern template class DialogControllerAnswer<DialogDataSelect, DialogType::Select>;
extern template class DialogControllerAnswer<DialogDataKukjin, DialogType::Kukjin>;
extern template class DialogControllerAnswer<DialogDataGo, DialogType::Go>;
extern template class DialogControllerAnswer<DialogDataLang, DialogType::Lang>;

class DialogControllerAlert : public DialogControllerNotice<DialogDataAlert, DialogType::Alert> {};
class DialogControllerInfo : public DialogControllerNotice<DialogDataInfo, DialogType::Info> {};
class DialogControllerConfirm : public DialogControllerAnswer<DialogDataConfirm, DialogType::Confirm> {};
// The select window also holds the two card pictures "Card1" and "Card2" that the table fills;
// each picture answers as the button under it, and the buttons are named after the card they take.
// The Kukjin window pictures the card ("Card") over "Animal" and "Double Skin"; the Go window
// says under Go and Stop what each pays ("OKNote", "CancelNote").
class DialogControllerSelect : public DialogControllerAnswer<DialogDataSelect, DialogType::Select> {};
class DialogControllerKukjin : public DialogControllerAnswer<DialogDataKukjin, DialogType::Kukjin> {};
class DialogControllerGo : public DialogControllerAnswer<DialogDataGo, DialogType::Go> {};
class DialogControllerLang : public DialogControllerAnswer<DialogDataLang, DialogType::Lang> {};

class DialogControllerRanking : public DialogController {
public:
    TextLabel* LabelTitle = nullptr;
    TextLabel* LabelScoreMsg = nullptr;
    TextLabel* LabelRankings = nullptr;
    std::shared_ptr<DialogDataRanking> Data;

    void Start() override;
    void Build(DialogData* data) override;
    virtual void OnClickOK();
    virtual void OnClickCancel();
};

}  // namespace pelmora
