#pragma once
// A table canvas with every dialog window, registered with the queue, on the virtual clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/DialogKinds.h"
#include "dialogs/DialogManager.h"
#include "dialogs/DialogWindows.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Presentation.h"

namespace dialogtest {

using namespace pelmora;

inline constexpr std::initializer_list<DialogType> kAllKinds = {
    DialogType::Alert, DialogType::Confirm, DialogType::Select, DialogType::Kukjin,
    DialogType::Go,    DialogType::Info,    DialogType::Lang,   DialogType::Ranking};

inline const char* WindowName(DialogType kind) {
    switch (kind) {
        case DialogType::Alert: return "DialogAlert";
        case DialogType::Confirm: return "DialogConfirm";
        case DialogType::Select: return "DialogSelect";
        case DialogType::Kukjin: return "DialogKukjin";
        case DialogType::Go: return "DialogGo";
        case DialogType::Info: return "DialogInfo";
        case DialogType::Lang: return "DialogLang";
        case DialogType::Ranking: return "DialogRanking";
    }
    return "";
}

// One dialog kind, and for the tests of the answering kinds the button pressed: a case of the
// tests that run for every kind.
struct KindCase {
    DialogType kind;
    const char* button = nullptr;  // "OK" or "Cancel"; nullptr where the test presses no chosen one
    bool Ok() const { return button && std::string_view(button) == "OK"; }
};

inline void PrintTo(const KindCase& c, std::ostream* os) {
    *os << "{" << WindowName(c.kind);
    if (c.button) *os << ", press " << c.button;
    *os << "}";
}

// "DialogGo" for a kind alone, "DialogGo_Cancel" with a button.
inline std::string KindName(const ::testing::TestParamInfo<KindCase>& info) {
    return std::string(WindowName(info.param.kind)) + (info.param.button ? std::string("_") + info.param.button : "");
}

inline constexpr std::initializer_list<DialogType> kAnswerKinds = {DialogType::Confirm, DialogType::Select,
                                                                    DialogType::Kukjin,  DialogType::Go,
                                                                    DialogType::Lang,    DialogType::Ranking};

// Every answering kind with OK and with Cancel.
inline std::vector<KindCase> AnswerKindsAndButtons() {
    std::vector<KindCase> cases;
    for (DialogType kind : kAnswerKinds)
        for (const char* button : {"OK", "Cancel"}) cases.push_back({kind, button});
    return cases;
}

// A record of a kind that answers with a boolean (every kind but Alert and Info).
inline std::shared_ptr<DialogData> AnswerRecord(DialogType kind, std::string title,
                                                std::function<void(bool)> callback = {}) {
    switch (kind) {
        case DialogType::Confirm: return std::make_shared<DialogDataConfirm>(title, "", callback);
        case DialogType::Select: return std::make_shared<DialogDataSelect>(title, "", callback);
        case DialogType::Kukjin: return std::make_shared<DialogDataKukjin>(title, "", callback);
        case DialogType::Go: return std::make_shared<DialogDataGo>(title, "", callback);
        case DialogType::Lang: return std::make_shared<DialogDataLang>(title, "", callback);
        case DialogType::Ranking: return std::make_shared<DialogDataRanking>(title, 0, "", callback);
        default: return nullptr;
    }
}

struct LogCapture {
    std::vector<std::pair<Log::Level, std::string>> lines;
    int id;
    LogCapture() {
        id = Log::AddListener([this](Log::Level l, std::string_view t) { lines.emplace_back(l, std::string(t)); });
    }
    ~LogCapture() { Log::RemoveListener(id); }
    int Count(Log::Level level, const std::string& text) const {
        int n = 0;
        for (auto& [l, t] : lines) n += (l == level && t == text) ? 1 : 0;
        return n;
    }
};

class DialogFixture : public ::testing::Test {
protected:
    Engine engine;
    DialogManager& dm = DialogManager::Instance();
    GameObject* canvas = nullptr;

    void SetUp() override {
        dm.Reset();
        canvas = engine.CreateObject("Canvas");
        BuildDialogWindows(engine, canvas, kAllKinds);
        engine.Step();  // the screen's first frame: every controller registers
    }
    void TearDown() override { dm.Reset(); }

    GameObject* Part(DialogType kind, std::string_view child) const {
        return canvas->Find(std::string(WindowName(kind)) + "/Window/" + std::string(child));
    }
    DialogController* Ctl(DialogType kind) const {
        return canvas->Find(WindowName(kind))->GetComponent<DialogController>();
    }
    template <class C>
    C* Ctl(DialogType kind) const {
        return canvas->Find(WindowName(kind))->GetComponent<C>();
    }
    std::string Text(DialogType kind, std::string_view child) const {
        return Part(kind, child)->GetComponent<TextLabel>()->text;
    }
    bool Visible(DialogType kind) const { return Ctl(kind)->IsVisible(); }
    // A press of the window's button, as the user would do it.
    void Press(DialogType kind, std::string_view button) const {
        ASSERT_TRUE(Part(kind, button)->GetComponent<Button>()->Press());
    }
};

}  // namespace dialogtest
