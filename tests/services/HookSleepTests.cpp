// The controller's frame hook with no game services installed: it sleeps while it has nothing to
// deliver, and each way work reaches it (a request answered on the next frame, the log mirror,
// services installed later) wakes it, so the answer comes in the frame it came in before and the
// engine skips no frame over it.
#include "tests/services/ServicesTestSupport.h"

namespace pelmora::svctest {
namespace {

class SleepingHook : public ::testing::Test {
protected:
    TempDir dir;
    MemoryPreferenceStore prefs;
    RecordingHostPlugin host;
    std::unique_ptr<Engine> engine;
    LogLines log;
    GPGSManager* g = nullptr;

    void SetUp() override {
        SetPrefs(&prefs);
        InstallHostPlugin(&host);
        DialogManager::Instance().Reset();
        ResetServicesSetup();  // none installed
        engine = std::make_unique<Engine>(std::make_unique<FixedStepClock>(1.0 / 60));
        GameObject* o = engine->CreateObject("ConfigData");
        o->AddComponent<ConfigData>();
        g = o->AddComponent<GPGSManager>();
        engine->Step();  // both start
        engine->Step();
    }
    void TearDown() override {
        engine.reset();
        ResetServicesSetup();
        DialogManager::Instance().Reset();
        InstallHostPlugin(nullptr);
        SetPrefs(nullptr);
    }
    // Over the idle frames, as the simulator goes: what is skipped.
    std::uint64_t Skip() { return engine->SkipIdleFrames(600); }
};

TEST_F(SleepingHook, ARequestWithoutServicesIsAnsweredInTheNextFrameAfterASkip) {
    ASSERT_EQ(Skip(), 600u) << "nothing is due: the hook is asleep";
    for (int round = 0; round < 3; ++round) {
        int before = log.Count("failed");
        g->Login2();
        EXPECT_EQ(Skip(), 0u) << "round " << round << ": the answer is due in the next frame";
        engine->Step();
        EXPECT_EQ(log.Count("failed"), before + 1) << "round " << round;
        EXPECT_EQ(Skip(), 600u) << "round " << round << ": asleep again";
    }
}

TEST_F(SleepingHook, TheLogMirrorWakesItAndKeepsItAwake) {
    ASSERT_EQ(Skip(), 600u);
    g->InitLog();
    Log::Info("mirrored line");
    EXPECT_EQ(Skip(), 0u);
    engine->Step();
    EXPECT_NE(g->logbuild.find("mirrored line\n"), std::string::npos);
    EXPECT_EQ(Skip(), 0u) << "while the log is mirrored, every frame looks";
}

TEST_F(SleepingHook, ServicesInstalledLaterAreAskedForTheirResults) {
    ASSERT_EQ(Skip(), 600u);
    ASSERT_TRUE(InstallSqliteGameServices(dir.Path()));
    SetPlayerNameForSignIn("Mina");
    int before = log.Count("success");
    g->Login2();
    EXPECT_EQ(Skip(), 0u) << "the sign-in's result is queued for the next frame";
    engine->Step();
    EXPECT_EQ(log.Count("success"), before + 1);
}

}  // namespace
}  // namespace pelmora::svctest
