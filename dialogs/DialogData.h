#pragma once
// Dialog records: plain data handed to the dialog queue. The asker builds one of the eight kinds,
// pushes it on DialogManager and acts in its callback (true for OK, false for Cancel).
// Records are shared: the queue holds them until shown, then the controller that shows one keeps
// it as its Data until the next record of its kind arrives; an asker may keep its own reference.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace pelmora {

enum class DialogType : std::int32_t {
    Alert = 0,
    Confirm = 1,
    Select = 2,
    Kukjin = 3,
    Go = 4,
    Info = 5,
    Lang = 6,
    Ranking = 7,
};

// The base of every record. Type is fixed by the record's class at construction.
class DialogData : public std::enable_shared_from_this<DialogData> {
public:
    virtual ~DialogData() = default;
    const DialogType Type;

protected:
    explicit DialogData(DialogType type) : Type(type) {}
    DialogData(const DialogData&) = default;
};

// A record with a title, a message and a callback; Fn is void() for the kinds that only have OK
// and void(bool) for the kinds with OK and Cancel.
template <DialogType Kind, class Fn>
class DialogDataText : public DialogData {
public:
    std::string Title;
    std::string Message;
    std::function<Fn> Callback;  // may be empty

    DialogDataText(std::string title, std::string message, std::function<Fn> callback = {})
        : DialogData(Kind), Title(std::move(title)), Message(std::move(message)), Callback(std::move(callback)) {}
};

class DialogDataAlert : public DialogDataText<DialogType::Alert, void()> {
public:
    using DialogDataText::DialogDataText;
};
class DialogDataInfo : public DialogDataText<DialogType::Info, void()> {
public:
    using DialogDataText::DialogDataText;
};
class DialogDataConfirm : public DialogDataText<DialogType::Confirm, void(bool)> {
public:
    using DialogDataText::DialogDataText;
};
class DialogDataSelect : public DialogDataText<DialogType::Select, void(bool)> {
public:
    using DialogDataText::DialogDataText;
};
class DialogDataKukjin : public DialogDataText<DialogType::Kukjin, void(bool)> {
public:
    using DialogDataText::DialogDataText;
};
class DialogDataGo : public DialogDataText<DialogType::Go, void(bool)> {
public:
    using DialogDataText::DialogDataText;
};
class DialogDataLang : public DialogDataText<DialogType::Lang, void(bool)> {
public:
    using DialogDataText::DialogDataText;
};

// A score with a finished multi-line ranking text.
class DialogDataRanking : public DialogData {
public:
    std::string Title;
    std::int32_t Score = 0;
    std::function<void(bool)> Callback;  // may be empty
    std::string rankings;

    DialogDataRanking(std::string title, std::int32_t score, std::string rankingText,
                      std::function<void(bool)> callback = {})
        : DialogData(DialogType::Ranking),
          Title(std::move(title)),
          Score(score),
          Callback(std::move(callback)),
          rankings(std::move(rankingText)) {}
};

}  // namespace pelmora
