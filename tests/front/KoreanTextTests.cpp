// The window in Korean: the catalogues msgfmt builds are read by Tr(), every text the code hands
// to Tr() has a Korean translation, and every text that reaches a label, button, toggle or list
// during a whole game played in Korean (title, phrase editor, table, its menu, every question,
// the settlement) is shown translated.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/DialogKinds.h"
#include "dialogs/DialogManager.h"
#include "front/ConfigData.h"
#include "front/LoginRoom.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Presentation.h"
#include "platform/engine/Translate.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/speech/HostPlugin.h"
#include "sim/AutoPlayer.h"
#include "table/GameManager.h"
#include "table/TableLayout.h"
#include "tests/support/TempDir.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// The msgids of a .pot file, with C escapes undone and continuation lines joined.
std::vector<std::string> PotIds(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> ids;
    std::string line, current;
    bool inId = false;
    auto unquote = [](const std::string& q) {
        std::string s;
        for (std::size_t i = 1; i + 1 < q.size(); ++i) {
            if (q[i] == '\\' && i + 2 < q.size()) {
                char e = q[++i];
                s += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else {
                s += q[i];
            }
        }
        return s;
    };
    auto flush = [&] {
        if (inId && !current.empty()) ids.push_back(current);
        current.clear();
        inId = false;
    };
    while (std::getline(in, line)) {
        if (line.rfind("msgid ", 0) == 0) {
            flush();
            inId = true;
            current = unquote(line.substr(6));
        } else if (inId && !line.empty() && line[0] == '"') {
            current += unquote(line);
        } else if (line.rfind("msgstr", 0) == 0 || line.rfind("msgid_plural", 0) == 0) {
            flush();
        }
    }
    flush();
    return ids;
}

// A text as the player reads it: without the game's colour tags and without what a player typed.
std::string Readable(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (auto span = PlainTextSpanAt(text, i)) {
            i = span->end;
            continue;
        }
        if (text[i] == '<') {
            auto close = text.find('>', i);
            if (close == std::string::npos) break;
            i = close + 1;
            continue;
        }
        out += text[i++];
    }
    return out;
}

bool HasLatinWord(const std::string& s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (std::isalpha(static_cast<unsigned char>(s[i])) && std::isalpha(static_cast<unsigned char>(s[i + 1])))
            return true;
    return false;
}

// Names and marks that are the same in every language, and the texts the game's rules write as
// they stand in every language: the score text (" Score = 8" ... " GPoint = 16 (uGo)"), the Go
// question's title with the player's name, the name plates ("07 : name") and the points ("gp : 100").
bool SameInEveryLanguage(const std::string& readable) {
    static const std::regex fixed(
        "(Pelmora.*|#Player|#Android|[0-9]{2} : .*|gp : -?[0-9]+|-  Go or Stop - .*|"
        "\\s*(#?\\S+ :  )?Score = [0-9]+(\\n.*)*)");
    return std::regex_match(readable, fixed);
}

class KoreanCatalogue : public ::testing::Test {
protected:
    void TearDown() override { translate::SetLanguage("en"); }
};

TEST_F(KoreanCatalogue, IsBuiltAndReadByTr) {
    ASSERT_TRUE(translate::SetLanguage("ko")) << "no Korean catalogue under " << PELMORA_TEST_LOCALE_DIR;
    EXPECT_STREQ(Tr("Quit"), "나가기");
    EXPECT_EQ(Tr(std::string_view("Single Game")), "혼자 하기");
    const std::string caption = "Sound";
    EXPECT_EQ(TrShown(caption), "소리");
    // A text the catalogue does not hold is shown as it is.
    EXPECT_STREQ(Tr("no such text in any catalogue"), "no such text in any catalogue");
    translate::SetLanguage("en");
    EXPECT_STREQ(Tr("Quit"), "Quit");
    EXPECT_TRUE(translate::HasTranslation("anything at all"));
}

TEST_F(KoreanCatalogue, TranslatesEveryTextTheCodeMarks) {
    ASSERT_TRUE(translate::SetLanguage("ko"));
    std::vector<std::string> ids = PotIds(PELMORA_TEST_POT);
    ASSERT_GT(ids.size(), 20u) << "the texts of the window were not collected into " << PELMORA_TEST_POT;
    std::vector<std::string> missing;
    for (const std::string& id : ids)
        if (!translate::HasTranslation(id)) missing.push_back(id);
    EXPECT_TRUE(missing.empty()) << missing.size() << " texts without a Korean translation, the first: \""
                                 << (missing.empty() ? "" : missing.front()) << "\"";
}

struct BadFile {
    const char* name;
    std::string bytes;
};
// Shown by its name in the test list and in failures.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }


class BadCatalogue : public ::testing::TestWithParam<BadFile> {
protected:
    void TearDown() override { translate::SetLanguage("en"); }
};

std::string Word(std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST_P(BadCatalogue, IsRefusedAndKeepsNothing) {
    testing::TempDir dir;
    fs::path file = dir / "bad.mo";
    std::ofstream(file, std::ios::binary) << GetParam().bytes;
    std::string error;
    EXPECT_FALSE(translate::LoadCatalogueFile("xx", file, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(translate::Keys("xx").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadCatalogue,
    ::testing::Values(BadFile{"Empty", ""}, BadFile{"NotACatalogue", std::string(64, 'x')},
                      // One string whose table lies far past the end of the file.
                      BadFile{"TablePastTheEnd", Word(0x950412de) + Word(0) + Word(1) + Word(1000) + Word(2000) +
                                                     Word(0) + Word(0)},
                      // One string whose text runs past the end of the file.
                      BadFile{"TextPastTheEnd", Word(0x950412de) + Word(0) + Word(1) + Word(28) + Word(36) + Word(0) +
                                                    Word(0) + Word(500) + Word(44) + Word(3) + Word(44) + "abc"}),
    [](const ::testing::TestParamInfo<BadFile>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- a whole game in Korean

class KoreanWindow : public ::testing::Test {
protected:
    MemoryPreferenceStore prefs;
    RecordingHostPlugin host;
    std::unique_ptr<Engine> engine;
    std::map<std::string, std::string> untranslated;  // text -> where it was seen

    void SetUp() override {
        SetPrefs(&prefs);
        InstallHostPlugin(&host);
        DialogManager::Instance().Reset();
        GameManager::QueuedDeals.clear();
        prefs.SetInt("Sound", 1);
        prefs.SetInt("Speech", 0);
        prefs.SetInt("Lang", 2);
        engine = std::make_unique<Engine>(std::make_unique<FixedStepClock>(1.0 / 60), 7);
        engine->Screen().width = 1280;
        engine->Screen().height = 720;
        RegisterTableScreen(*engine);
    }
    void TearDown() override {
        if (GameManager* gm = GameManager::m_Instance) gm->SetObserver(nullptr);
        engine.reset();
        DialogManager::Instance().Reset();
        InstallHostPlugin(nullptr);
        SetPrefs(nullptr);
        translate::SetLanguage("en");
    }

    void Check(const std::string& text, const char* what) {
        std::string readable = Readable(text);
        if (!HasLatinWord(readable) || SameInEveryLanguage(readable)) return;
        if (!translate::HasTranslation(text)) untranslated.emplace(text, what + (" on " + engine->ActiveScreen()));
    }
    // Everything shown now.
    void Look() {
        for (auto* l : engine->FindObjectsOfType<TextLabel>())
            if (l->IsActiveAndEnabled()) Check(l->text, "a label");
        for (auto* b : engine->FindObjectsOfType<Button>())
            if (b->IsActiveAndEnabled()) Check(b->caption, "a button");
        for (auto* t : engine->FindObjectsOfType<Toggle>())
            if (t->IsActiveAndEnabled()) Check(t->caption, "a toggle");
        for (auto* f : engine->FindObjectsOfType<InputField>())
            if (f->IsActiveAndEnabled() && f->text.empty()) Check(f->placeholder, "a field hint");
        for (auto* d : engine->FindObjectsOfType<Dropdown>())
            if (d->IsActiveAndEnabled())
                for (const auto& o : d->options) Check(o, "a list entry");
    }
    void StepLooking(int frames) {
        for (int i = 0; i < frames; ++i) {
            engine->Step();
            Look();
        }
    }
    Button* ButtonIn(GameObject* window, const char* name) {
        GameObject* o = window ? window->Find(name) : nullptr;
        return o ? o->GetComponent<Button>() : nullptr;
    }
    std::string Report() const {
        std::string s;
        for (const auto& [text, where] : untranslated) s += "\n  \"" + text + "\" (" + where + ")";
        return s;
    }
};

TEST_F(KoreanWindow, EveryShownTextOfAWholeGameIsTranslated) {
    engine->LoadScreen("Login");
    StepLooking(3);
    ASSERT_EQ(translate::Language(), "ko") << "the stored language 2 did not choose Korean";
    LoginRoom* title = LoginRoom::GetI();
    ASSERT_NE(title, nullptr);

    // The phrase editor, opened and cancelled.
    title->m_Drop->Select(3);
    StepLooking(3);
    DialogController* editor = DialogManager::Instance().CurrentDialog();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(ButtonIn(editor->window, "Cancel"), nullptr);
    ButtonIn(editor->window, "Cancel")->Press();
    title->m_Drop->Select(1);
    StepLooking(3);

    title->OnSingleGame();
    StepLooking(2);
    GameManager* gm = GameManager::m_Instance;
    ASSERT_NE(gm, nullptr);
    ASSERT_TRUE(engine->RunUntil([&] { return gm->FirstStart == 2; }, Seconds(30)));
    Look();

    // The table's menu, asked and cancelled.
    gm->BT_GameMenu();
    StepLooking(2);
    DialogController* menu = DialogManager::Instance().CurrentDialog();
    ASSERT_NE(menu, nullptr);
    ButtonIn(menu->window, "Cancel")->Press();
    StepLooking(2);

    struct Count : TableObserver {
        int settled = 0;
        void OnSettle(const GameManager&, const SettleRecord&) override { ++settled; }
    } count;
    gm->SetObserver(&count);
    AutoPlayer player(*engine, AutoPlayer::Policy::Rule, 3);
    for (int frame = 0; frame < 60 * 60 * 10 && count.settled == 0; ++frame) {
        player.BeforeFrame();
        StepLooking(1);
    }
    ASSERT_EQ(count.settled, 1) << "the game did not end";
    StepLooking(60 * 2);
    EXPECT_GT(player.Taps(), 3);
    EXPECT_TRUE(untranslated.empty()) << untranslated.size() << " shown texts without a Korean translation:" << Report();
}

}  // namespace
}  // namespace pelmora
