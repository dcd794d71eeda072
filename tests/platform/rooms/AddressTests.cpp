// The room server's address as the setting gives it: "host:port", "host", "[v6]:port".
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/rooms/RoomSocket.h"

namespace pelmora {
namespace {

// A row with a host must parse to exactly that host and port, while a row whose host is nullopt
// must yield no address at all.
struct AddressCase {
    const char* name;
    std::string text;
    std::optional<std::string> host;  // nothing: refused
    // Stays 0 in the refused rows, where the test returns before comparing it.
    std::uint16_t port = 0;
};
// Shown by its name in the test list and in failures.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }


class AddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressTest, ParsesOrRefuses) {
    const AddressCase& c = GetParam();
    std::optional<rooms::ServerAddress> parsed = rooms::ParseServerAddress(c.text);
    // Compares only whether there is a value, so one body serves accepted and refused rows. It has
    // to be an ASSERT: if a row meant to be refused did parse, going on would dereference the
    // empty c.host below.
    ASSERT_EQ(parsed.has_value(), c.host.has_value()) << c.text;
    if (!parsed) return;
    EXPECT_EQ(parsed->host, *c.host);
    EXPECT_EQ(parsed->port, c.port);
}

// Rows that name no port expect 7350, and brackets are stripped from the host, so "[::1]:9000"
// gives "::1" and 9000. The port rows sit on both sides of each limit: 65535 is taken, 65536 and 0
// are refused. The text after the colon must be digits to its end, which is why "+80" and "80x"
// are refused. The name of each row becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Settings, AddressTest,
    ::testing::Values(AddressCase{"HostAndPort", "127.0.0.1:7351", "127.0.0.1", 7351},
                      AddressCase{"NameWithoutPort", "rooms.example", "rooms.example", 7350},
                      AddressCase{"HighestPort", "localhost:65535", "localhost", 65535},
                      AddressCase{"BracketedV6", "[::1]:9000", "::1", 9000},
                      AddressCase{"BracketedV6WithoutPort", "[::1]", "::1", 7350},
                      AddressCase{"Empty", "", std::nullopt},
                      AddressCase{"OnlyPort", ":7350", std::nullopt},
                      AddressCase{"EmptyPort", "localhost:", std::nullopt},
                      AddressCase{"PortZero", "localhost:0", std::nullopt},
                      AddressCase{"PortPastRange", "localhost:65536", std::nullopt},
                      AddressCase{"PortWithSign", "localhost:+80", std::nullopt},
                      AddressCase{"PortWithText", "localhost:80x", std::nullopt},
                      AddressCase{"Path", "localhost:80/rooms", std::nullopt},
                      AddressCase{"Scheme", "ws://localhost", std::nullopt},
                      AddressCase{"UserInfo", "me@localhost:80", std::nullopt},
                      AddressCase{"Space", "local host", std::nullopt},
                      AddressCase{"UnbracketedV6", "::1", std::nullopt},
                      AddressCase{"UnclosedBracket", "[::1:80", std::nullopt},
                      AddressCase{"EmptyBrackets", "[]:80", std::nullopt},
                      AddressCase{"NameInBrackets", "[localhost]:80", std::nullopt}),
    [](const ::testing::TestParamInfo<AddressCase>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace pelmora
