// The "room_server" setting: the room server of online play, checked like the other addresses.
#include <gtest/gtest.h>

#include <string>

#include "front/AppSettings.h"

namespace pelmora {
namespace {

struct ServerCase {
    const char* name;
    // Written unquoted after "room_server = ", so it goes through the same parsing as a line of a
    // settings file.
    const char* value;
    // Whether the value replaces the setting without a problem being reported.
    bool taken;
};
// Shown by its name in the test list and in failures.
void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }


// The trailing underscore keeps the fixture's name apart from the function RoomServerSetting(),
// which the bodies call; a class of the same name would hide it there.
class RoomServerSetting_ : public ::testing::TestWithParam<ServerCase> {
protected:
    // The setting outlives a single test. A known value beforehand shows whether a refused one
    // left it alone.
    void SetUp() override { RoomServerSetting() = "before.example.test"; }
    void TearDown() override { RoomServerSetting().clear(); }
};

TEST_P(RoomServerSetting_, IsTakenOnlyWhenItNamesAHost) {
    const ServerCase& c = GetParam();
    SettingsLoad r = ApplyAppSettings(std::string("room_server = ") + c.value + "\n");
    EXPECT_EQ(r.problems.empty(), c.taken);
    // A refused value must leave the old one in force, not clear it: "rooms.example.test:0" ends
    // with "before.example.test". The empty value counts as taken and does overwrite, so it ends
    // with "".
    EXPECT_EQ(RoomServerSetting(), c.taken ? std::string(c.value) : std::string("before.example.test"));
}

// Port 65536 is one past the largest, 65535. The brackets in "[::1]:7350" separate the address's
// own colons from the one before the port.
INSTANTIATE_TEST_SUITE_P(
    Values, RoomServerSetting_,
    ::testing::Values(ServerCase{"HostName", "rooms.example.test", true},
                      ServerCase{"AddressAndPort", "192.168.1.20:7350", true},
                      ServerCase{"Ipv6AndPort", "[::1]:7350", true},
                      ServerCase{"EmptyIsTheDefault", "", true},
                      ServerCase{"WithAScheme", "ws://rooms.example.test", false},
                      ServerCase{"WithAPath", "rooms.example.test/rooms", false},
                      ServerCase{"PortZero", "rooms.example.test:0", false},
                      ServerCase{"PortTooBig", "rooms.example.test:65536", false},
                      ServerCase{"WithAUser", "me@rooms.example.test", false}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(RoomServerSetting, DefaultsToThisMachine) {
    // Cleared first, so an empty result shows that loading a file with just a comment sets
    // nothing. The local address stays in its constant and is not copied into the setting.
    RoomServerSetting().clear();
    SettingsLoad r = ApplyAppSettings("# nothing set\n");
    EXPECT_TRUE(r.problems.empty());
    EXPECT_TRUE(RoomServerSetting().empty());
    EXPECT_STREQ(kLocalRoomServer, "127.0.0.1:7350");
}

}  // namespace
}  // namespace pelmora
