// The signed-in player's name on the title screen and, after the single-game button, on the
// table's name plate: drawn by the desktop's rich-text parser exactly as the player typed it,
// while the player's identity keeps the name as it is. The services keep a real SQLite file.
#include <algorithm>

#include "platform/sdl/render/RichText.h"
#include "services/GPGSManager.h"
#include "services/ServicesSetup.h"
#include "table/GameManager.h"
#include "table/TableLayout.h"
#include "tests/front/FrontTestSupport.h"
#include "tests/platform/sdl_render/TypedNames.h"

namespace pelmora::test {
namespace {

using pelmora::testing::ByTypedName;
using pelmora::testing::OneRun;
using pelmora::testing::TypedName;

// A sign-in needs a name: every typed name but the empty one.
std::vector<TypedName> SignInNames() {
    std::vector<TypedName> names = pelmora::testing::TypedNames();
    names.erase(std::remove_if(names.begin(), names.end(), [](const TypedName& n) { return n.name.empty(); }),
                names.end());
    return names;
}

struct SignedInName : TitleFixture, ::testing::WithParamInterface<TypedName> {
    TempDir dir;
    void SetUp() override {
        TitleFixture::SetUp();
        RegisterTableScreen(engine);  // the real table, in place of the stand-in
        ResetServicesSetup();
        ASSERT_TRUE(InstallSqliteGameServices(dir / "services"));
        SetPlayerNameForSignIn(GetParam().name);
    }
    void TearDown() override {
        ResetServicesSetup();
        TitleFixture::TearDown();
    }
    static std::vector<sdl::TextRun> Drawn(const TextLabel& l) { return sdl::ParseRichText(l.text, l.color); }
};

}  // namespace

TEST_P(SignedInName, TheTitleAndTheTablePlateShowTheNameAsTyped) {
    const std::string& name = GetParam().name;
    OpenTitle();
    engine.RunFrames(3);
    ASSERT_EQ(GPGSManager::GetI()->LoginState, 2) << "signed in";
    TextLabel* shown = Widget<TextLabel>("LoginID");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(Drawn(*shown), OneRun(name, shown->color));
    EXPECT_EQ(Config()->config_ID, name) << "the player's identity is the name as typed";

    InFrame([this] { Room()->OnSingleGame(); });
    ASSERT_EQ(engine.ActiveScreen(), "Pelmora");
    GameManager* gm = engine.FindObjectOfType<GameManager>();
    ASSERT_NE(gm, nullptr);
    engine.RunFrames(2);
    EXPECT_EQ(gm->UserName1, name);
    gm->SetTimeStop(true);
    engine.Step();
    TextLabel* plate = gm->DnName->GetChild(0)->GetComponent<TextLabel>();
    EXPECT_EQ(Drawn(*plate), OneRun("00 : " + name, plate->color));
}

INSTANTIATE_TEST_SUITE_P(Names, SignedInName, ::testing::ValuesIn(SignInNames()), ByTypedName());

}  // namespace pelmora::test
