// The controller's market-version query against a small HTTP server on 127.0.0.1, fetched through
// the HTTP client: the version cut after "softwareVersion", and the pages that give none.
#include "front/LoginRoom.h"
#include "services/HttpPageSource.h"
#include "tests/services/ServicesTestSupport.h"

namespace pelmora::svctest {
namespace {

struct PageCase {
    const char* label;
    std::string body;
    std::string status;
    std::optional<float> market;  // nullopt: "VerstionCheck Error" and no change
};

class MarketVersion : public ControllerFixture, public ::testing::WithParamInterface<PageCase> {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        InstallHttpPageSource();
    }
    TinyHttpServer server;
};

TEST_P(MarketVersion, CutsTheVersionAfterTheMark) {
    const PageCase& c = GetParam();
    server.Page("/details", c.body, c.status);
    g->m_GoogleUrl = server.Url("/details");
    g->m_MarketVersion = 7;
    g->StartRoutine(g->coGetMarketVersion());
    ASSERT_TRUE(StepUntil(*engine, [&] { return engine->RoutineCount() == 0; }));
    EXPECT_EQ(server.Requests(), 1);
    if (c.market) {
        EXPECT_FLOAT_EQ(g->MarketVersion(), *c.market);
        std::optional<float> app = ParseDecimal(LoginRoom::GetVersionName());
        ASSERT_TRUE(app) << "the build's version name is a number";
        EXPECT_FLOAT_EQ(g->AppVersion(), *app);
        EXPECT_TRUE(log.Has("<color=red>MarketVer : </color> " + DecimalText(*c.market) +
                            " -- <color=red>AppVer : </color> " + DecimalText(*app)));
        EXPECT_FALSE(log.Has("VerstionCheck Error"));
    } else {
        EXPECT_TRUE(log.Has(Log::Level::Error, "VerstionCheck Error"));
        EXPECT_FLOAT_EQ(g->MarketVersion(), 7.0f);
        EXPECT_FLOAT_EQ(g->AppVersion(), 0.0f);
    }
}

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
    g->m_GoogleUrl = "http://127.0.0.1:1/details";
    g->StartRoutine(g->coGetMarketVersion());  // no page source installed
    EXPECT_EQ(engine->RoutineCount(), 0u) << "a fetch without a source is done at once";
    EXPECT_TRUE(log.Has(Log::Level::Warning, "GetMarketVersion : no page source installed"));
    EXPECT_TRUE(log.Has(Log::Level::Error, "VerstionCheck Error"));

    log.Clear();
    InstallHttpPageSource();
    g->StartRoutine(g->coGetMarketVersion());  // nothing listens on port 1
    ASSERT_TRUE(StepUntil(*engine, [&] { return engine->RoutineCount() == 0; }));
    EXPECT_TRUE(log.Has(Log::Level::Error, "VerstionCheck Error"));
    EXPECT_EQ(log.CountPrefix("GetMarketVersion : "), 1) << "the transfer's failure is logged";
}

TEST(MarketVersionParsing, DecimalNumbers) {
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    for (Case c : {Case{"1.2", 1.2f}, Case{" 2 ", 2.0f}, Case{"-0.5", -0.5f}, Case{"+3.", 3.0f}, Case{".5", 0.5f},
                   Case{"1.2.7", std::nullopt}, Case{"", std::nullopt}, Case{".", std::nullopt},
                   Case{"1e3", std::nullopt}, Case{"nan", std::nullopt}, Case{"0x1", std::nullopt},
                   Case{"1,5", std::nullopt}, Case{"Var", std::nullopt}})
        EXPECT_EQ(ParseDecimal(c.text), c.value) << "'" << c.text << "'";
    EXPECT_EQ(CutMarketVersion("....softwareVersion\"> 2.5x", 3), std::optional<std::string>("2.5"));
    EXPECT_EQ(CutMarketVersion("short", 3), std::nullopt);
}

}  // namespace
}  // namespace pelmora::svctest
