// The controller's market-version query against a small HTTP server on 127.0.0.1, fetched through
// the HTTP client: the version cut after "softwareVersion", the pages that give none, and the
// store-page setting (none by default, a page from the settings file).
#include "front/AppSettings.h"
#include "front/LoginRoom.h"
#include "services/HttpPageSource.h"
#include "tests/services/CaseText.h"
#include "tests/services/ServicesTestSupport.h"

namespace pelmora::svctest {
namespace {

// One page as the server sends it, and the market version the controller should read from it.
struct PageCase {
    const char* label;
    std::string body;
    std::string status;
    std::optional<float> market;  // nullopt: "VerstionCheck Error" and no change
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PageCase. It makes a failing case show its page and status.
void PrintTo(const PageCase& c, std::ostream* os) {
    *os << "{page " << casetext::Quote(c.body) << ", status " << casetext::Quote(c.status) << ", expect market "
        << ::testing::PrintToString(c.market) << "}";
}

// ControllerFixture is already a test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second ::testing::Test base.
class MarketVersion : public ControllerFixture, public ::testing::WithParamInterface<PageCase> {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        // The base fixture leaves no page source installed, which
        // MarketVersionWithoutAServerOrSourceReportsTheError relies on, so the HTTP one is added
        // here, after the base set-up.
        InstallHttpPageSource();
    }
    // A member, so each case has its own server: the request count starts at zero, and the server
    // outlives the engine steps that fetch from it.
    TinyHttpServer server;
};

TEST_P(MarketVersion, CutsTheVersionAfterTheMark) {
    const PageCase& c = GetParam();
    server.Page("/details", c.body, c.status);
    g->m_GoogleUrl = server.Url("/details");
    // 7 is a version no page here gives, so a failed query that leaves the value alone can be told
    // from one that resets it to 0.
    g->m_MarketVersion = 7;
    g->StartRoutine(g->coGetMarketVersion());
    // The fetch takes several frames; the routine count falling to 0 is the sign that the query
    // has finished, well or badly.
    ASSERT_TRUE(StepUntil(*engine, [&] { return engine->RoutineCount() == 0; }));
    EXPECT_EQ(server.Requests(), 1);
    if (c.market) {
        EXPECT_FLOAT_EQ(g->MarketVersion(), *c.market);
        // The build's version name goes through the same parser as the page, so it has to be a
        // plain decimal: a name such as "1.2.7" would give no value.
        std::optional<float> app = ParseDecimal(LoginRoom::GetVersionName());
        ASSERT_TRUE(app) << "the build's version name is a number";
        EXPECT_FLOAT_EQ(g->AppVersion(), *app);
        EXPECT_TRUE(log.Has("<color=red>MarketVer : </color> " + DecimalText(*c.market) +
                            " -- <color=red>AppVer : </color> " + DecimalText(*app)));
        EXPECT_FALSE(log.Has("VerstionCheck Error"));
    } else {
        EXPECT_TRUE(log.Has(Log::Level::Error, "VerstionCheck Error"));
        EXPECT_FLOAT_EQ(g->MarketVersion(), 7.0f);
        // The app version is filled in together with the market version, so after a failed query
        // it still has its initial 0.
        EXPECT_FLOAT_EQ(g->AppVersion(), 0.0f);
    }
}

// The cut takes three characters, starting 18 after the start of the 15-character mark, which
// skips the quote, the bracket and one blank. "1.2.7" thus gives "1.2", "10.4" gives "10." and so
// 10, and "Varies" gives "Var", which is no number. A bare mark ends at 15, before the cut could
// start. The 404 page holds a good version, but its status rules it out.
INSTANTIATE_TEST_SUITE_P(
    Services, MarketVersion,
    ::testing::Values(
        PageCase{"StorePage", "<html><div itemprop=\"softwareVersion\"> 1.2.7  </div></html>", "200 OK", 1.2f},
        PageCase{"ThreeCharactersOnly", "<div itemprop=\"softwareVersion\"> 10.4</div>", "200 OK", 10.0f},
        PageCase{"MarkWithoutANumber", "<div itemprop=\"softwareVersion\"> Varies with device</div>", "200 OK",
                 std::nullopt},
        PageCase{"NoMark", "<html><body>no version on this page</body></html>", "200 OK", std::nullopt},
        // Without the mark the cut starts 17 characters in; a page that has a number there gives it.
        PageCase{"NoMarkButANumberAtSeventeen", "xxxxxxxxxxxxxxxxx4.5 and more", "200 OK", 4.5f},
        PageCase{"PageTooShort", "softwareVersion", "200 OK", std::nullopt},
        PageCase{"NotFound", "<div itemprop=\"softwareVersion\"> 1.2</div>", "404 Not Found", std::nullopt}),
    [](const auto& p) { return std::string(p.param.label); });

TEST_F(ControllerFixture, MarketVersionWithoutAServerOrSourceReportsTheError) {
    // The address must not be empty, because an empty one ends the query earlier, without an
    // error.
    g->m_GoogleUrl = "http://127.0.0.1:1/details";
    g->StartRoutine(g->coGetMarketVersion());  // no page source installed
    EXPECT_EQ(engine->RoutineCount(), 0u) << "a fetch without a source is done at once";
    EXPECT_TRUE(log.Has(Log::Level::Warning, "GetMarketVersion : no page source installed"));
    EXPECT_TRUE(log.Has(Log::Level::Error, "VerstionCheck Error"));

    // Cleared so that the error and the single "GetMarketVersion : " line checked below belong to
    // the second query, not to the missing source.
    log.Clear();
    InstallHttpPageSource();
    g->StartRoutine(g->coGetMarketVersion());  // nothing listens on port 1
    ASSERT_TRUE(StepUntil(*engine, [&] { return engine->RoutineCount() == 0; }));
    EXPECT_TRUE(log.Has(Log::Level::Error, "VerstionCheck Error"));
    EXPECT_EQ(log.CountPrefix("GetMarketVersion : "), 1) << "the transfer's failure is logged";
}

struct DecimalCase {
    const char* label;
    const char* text;
    std::optional<float> value;  // nullopt: not a decimal number
};

void PrintTo(const DecimalCase& c, std::ostream* os) {
    *os << "{text " << casetext::Quote(c.text) << ", expect " << ::testing::PrintToString(c.value) << "}";
}

class MarketVersionParsing : public ::testing::TestWithParam<DecimalCase> {};

// Compared exactly, without a tolerance, so the parser has to return the very float the literal
// stands for.
TEST_P(MarketVersionParsing, DecimalNumbers) {
    EXPECT_EQ(ParseDecimal(GetParam().text), GetParam().value);
}

// Blanks around the number and a point at either end are accepted; "10." from a cut page depends
// on the latter. Exponents, "nan" and hexadecimal are refused, although the C library's strtof
// would take them.
INSTANTIATE_TEST_SUITE_P(
    Services, MarketVersionParsing,
    ::testing::Values(DecimalCase{"Plain", "1.2", 1.2f}, DecimalCase{"BlanksAround", " 2 ", 2.0f},
                      DecimalCase{"Negative", "-0.5", -0.5f}, DecimalCase{"PlusAndTrailingPoint", "+3.", 3.0f},
                      DecimalCase{"LeadingPoint", ".5", 0.5f}, DecimalCase{"TwoPoints", "1.2.7", std::nullopt},
                      DecimalCase{"Empty", "", std::nullopt}, DecimalCase{"OnlyAPoint", ".", std::nullopt},
                      DecimalCase{"Exponent", "1e3", std::nullopt}, DecimalCase{"NaN", "nan", std::nullopt},
                      DecimalCase{"Hexadecimal", "0x1", std::nullopt}, DecimalCase{"DecimalComma", "1,5", std::nullopt},
                      DecimalCase{"Word", "Var", std::nullopt}),
    [](const auto& p) { return std::string(p.param.label); });

// The mark is at 4, so the cut starts at 4 + 18 = 22 and takes "2.5". Without a mark the search
// counts as -1 and the cut starts at 17, past the end of "short", so there is nothing to take.
TEST(MarketVersionCut, TakesTheCharactersAfterTheMarkOrNothing) {
    EXPECT_EQ(CutMarketVersion("....softwareVersion\"> 2.5x", 3), std::optional<std::string>("2.5"));
    EXPECT_EQ(CutMarketVersion("short", 3), std::nullopt);
}

// ---- the store-page setting

TEST_F(ControllerFixture, WithoutAStorePageTheQueryAsksForNothingAndKeepsTheVersions) {
    ASSERT_EQ(GetServicesSettings().storePageUrl, "") << "the desktop game has no store page by default";
    EXPECT_EQ(g->m_GoogleUrl, "");
    std::vector<std::string> asked;
    // This source notes each address it is asked for, so a query that went ahead with an empty
    // address would show up in the list.
    SetPageSource([&](const std::string& url) -> std::unique_ptr<PageFetch> {
        asked.push_back(url);
        return nullptr;
    });
    g->m_MarketVersion = 7;
    g->m_AppVersion = 3;
    g->StartRoutine(g->coGetMarketVersion());
    EXPECT_EQ(engine->RoutineCount(), 0u) << "nothing to wait for";
    EXPECT_TRUE(asked.empty()) << "fetched " << casetext::Quote(asked);
    EXPECT_TRUE(log.Has(Log::Level::Log, "GetMarketVersion : no store page set"));
    EXPECT_FALSE(log.Has("VerstionCheck Error")) << "no page is not a broken page";
    EXPECT_EQ(log.CountPrefix("GetMarketVersion : "), 1);
    EXPECT_FLOAT_EQ(g->MarketVersion(), 7.0f);
    EXPECT_FLOAT_EQ(g->AppVersion(), 3.0f);
}

TEST_F(ControllerFixture, StorePageFromTheSettingsFileIsQueried) {
    TinyHttpServer server;
    server.Page("/pelmora", "<div itemprop=\"softwareVersion\"> 2.5</div>");
    // The settings are shared by the whole program. Restoring them in a destructor also covers the
    // early return of a failed ASSERT, so later tests do not inherit this page.
    struct RestoreSettings {
        ServicesSettings saved = GetServicesSettings();
        ~RestoreSettings() { GetServicesSettings() = saved; }
    } restore;
    SettingsLoad loaded = ApplyAppSettings("store_page_url = " + server.Url("/pelmora") + "\n");
    EXPECT_TRUE(loaded.problems.empty()) << casetext::Quote(loaded.problems);

    // The controller takes the page when it wakes, as the app reads its settings before the title.
    engine.reset();
    // The fixture's config and g pointed into the engine just destroyed, so both are set again
    // below before anything uses them.
    engine = std::make_unique<Engine>();
    GameObject* o = engine->CreateObject("ConfigData");
    config = o->AddComponent<ConfigData>();
    g = o->AddComponent<GPGSManager>();
    engine->Step();
    EXPECT_EQ(g->m_GoogleUrl, server.Url("/pelmora"));

    InstallHttpPageSource();
    g->StartRoutine(g->coGetMarketVersion());
    ASSERT_TRUE(StepUntil(*engine, [&] { return engine->RoutineCount() == 0; }));
    EXPECT_EQ(server.Requests(), 1);
    EXPECT_FLOAT_EQ(g->MarketVersion(), 2.5f);
    EXPECT_FALSE(log.Has("GetMarketVersion : no store page set"));
}

}  // namespace
}  // namespace pelmora::svctest
