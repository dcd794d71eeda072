// Prefs() / SetPrefs() and the typed behaviour every store shares.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/prefs/FilePreferenceStore.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/prefs/PreferenceStore.h"
#include "tests/platform/prefs/PrefsTestSupport.h"

namespace pelmora {
namespace {

using test::LogRecorder;
using test::TempDir;

class GlobalPrefsTest : public ::testing::Test {
protected:
    void TearDown() override { SetPrefs(nullptr); }
};

TEST_F(GlobalPrefsTest, FallbackIsOneInMemoryStoreAndWarnsOnce) {
    // The warning is once per process, so count it in a freshly started copy of this program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LogRecorder log;
            SetPrefs(nullptr);
            Prefs().SetInt("Sound", 1);
            PreferenceStore* first = &Prefs();
            Prefs().SetString("ProGo", "Go!");
            bool same = &Prefs() == first && dynamic_cast<MemoryPreferenceStore*>(first) != nullptr;
            bool kept = Prefs().GetInt("Sound") == 1 && Prefs().GetString("ProGo") == "Go!";
            bool once = log.Lines(Log::Level::Warning).size() == 1;
            std::exit(same && kept && once ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(GlobalPrefsTest, InstalledStoreIsUsedUntilReset) {
    Prefs().SetInt("Lang", 2);  // lands in the default store
    PreferenceStore* fallback = &Prefs();

    MemoryPreferenceStore mine;
    SetPrefs(&mine);
    EXPECT_EQ(&Prefs(), &mine);
    Prefs().SetInt("GamePoint1", 120);
    EXPECT_EQ(mine.GetInt("GamePoint1"), 120);
    EXPECT_FALSE(Prefs().HasKey("Lang"));

    SetPrefs(nullptr);
    EXPECT_EQ(&Prefs(), fallback);
    EXPECT_EQ(Prefs().GetInt("Lang"), 2);
    EXPECT_FALSE(Prefs().HasKey("GamePoint1"));
}

// The typed behaviour is the same for the in-memory store and the file store.
struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<PreferenceStore>(const TempDir&)> make;
};

void PrintTo(const StoreKind& kind, std::ostream* os) { *os << "{store " << kind.name << "}"; }

class TypedStoreTest : public ::testing::TestWithParam<StoreKind> {
protected:
    TempDir dir_;
    std::unique_ptr<PreferenceStore> store_ = GetParam().make(dir_);
};

TEST_P(TypedStoreTest, MissingKeysGiveTheFallback) {
    EXPECT_FALSE(store_->HasKey("Lang"));
    EXPECT_EQ(store_->GetInt("Lang"), 0);
    EXPECT_EQ(store_->GetInt("Lang", 7), 7);
    EXPECT_EQ(store_->GetString("ProGo"), "");
    EXPECT_EQ(store_->GetString("ProGo", "Select Gostop"), "Select Gostop");
}

TEST_P(TypedStoreTest, ReadsOfTheOtherTypeGiveTheFallback) {
    store_->SetInt("GamePoint1", 150);
    store_->SetString("ProGood", "good");
    EXPECT_EQ(store_->GetString("GamePoint1", "none"), "none");
    EXPECT_EQ(store_->GetInt("ProGood", -5), -5);
    EXPECT_EQ(store_->GetInt("GamePoint1", -5), 150);
    EXPECT_EQ(store_->GetString("ProGood", "none"), "good");
}

TEST_P(TypedStoreTest, SettingAgainReplacesValueAndType) {
    store_->SetInt("Key", 1);
    store_->SetInt("Key", 2);
    EXPECT_EQ(store_->GetInt("Key"), 2);
    store_->SetString("Key", "two");
    EXPECT_EQ(store_->GetString("Key"), "two");
    EXPECT_EQ(store_->GetInt("Key", 99), 99);
    store_->SetInt("Key", 3);
    EXPECT_EQ(store_->GetInt("Key"), 3);
    EXPECT_EQ(store_->GetString("Key", "x"), "x");
}

TEST_P(TypedStoreTest, HasKeyAndDeleteKey) {
    store_->SetInt("Sound", 0);  // a zero value is still a key
    store_->SetString("ProBad", "");
    EXPECT_TRUE(store_->HasKey("Sound"));
    EXPECT_TRUE(store_->HasKey("ProBad"));
    EXPECT_FALSE(store_->HasKey("sound"));  // keys are case-sensitive

    store_->DeleteKey("Sound");
    EXPECT_FALSE(store_->HasKey("Sound"));
    EXPECT_EQ(store_->GetInt("Sound", 4), 4);
    EXPECT_TRUE(store_->HasKey("ProBad"));
    store_->DeleteKey("NeverSet");  // deleting a missing key is harmless
    EXPECT_TRUE(store_->HasKey("ProBad"));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, TypedStoreTest,
    ::testing::Values(StoreKind{"Memory", [](const TempDir&) { return std::make_unique<MemoryPreferenceStore>(); }},
                      StoreKind{"File",
                                [](const TempDir& dir) {
                                    return std::make_unique<FilePreferenceStore>(dir / "prefs.dat");
                                }}),
    [](const ::testing::TestParamInfo<StoreKind>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace pelmora
