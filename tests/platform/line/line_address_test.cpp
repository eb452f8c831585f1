#include <gtest/gtest.h>

#include "platform/line/line_address.h"

namespace zelt {
namespace {

using Kind = LineTarget::Kind;

struct Good {
    const char* text;
    Kind kind;
    LineScheme scheme;
    const char* host;
    uint16_t port;
};

TEST(LineAddress, ReadsDevicesAndNetworkLines) {
    const Good cases[] = {
        {"/dev/ttyUSB0", Kind::Device, {}, "", 0},
        {"COM3", Kind::Device, {}, "", 0},
        {"/dev/serial/by-id/usb-FTDI_x://y", Kind::Device, {}, "", 0},
        {"tcp://127.0.0.1:4999", Kind::Network, LineScheme::Tcp, "127.0.0.1", 4999},
        {"rfc2217://localhost:2001", Kind::Network, LineScheme::Rfc2217, "localhost", 2001},
        {"RFC2217://Hall-3.example.org.:65535", Kind::Network, LineScheme::Rfc2217, "Hall-3.example.org.", 65535},
        {"tcp://[::1]:2001", Kind::Network, LineScheme::Tcp, "::1", 2001},
        {"tcp://[2001:db8:0:0:0:0:0:7]:1", Kind::Network, LineScheme::Tcp, "2001:db8:0:0:0:0:0:7", 1},
        {"tcp://[::ffff:127.0.0.1]:80", Kind::Network, LineScheme::Tcp, "::ffff:127.0.0.1", 80},
        {"tcp://converter_7:00023", Kind::Network, LineScheme::Tcp, "converter_7", 23},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.text);
        const LineTarget t = parseLineTarget(c.text);
        ASSERT_EQ(t.kind, c.kind) << t.error;
        if (c.kind == Kind::Device) {
            EXPECT_EQ(t.device, c.text);
            continue;
        }
        EXPECT_EQ(t.network.scheme, c.scheme);
        EXPECT_EQ(t.network.host, c.host);
        EXPECT_EQ(t.network.port, c.port);
        EXPECT_EQ(t.network.text, c.text);
    }
}

TEST(LineAddress, EachBadInputGetsItsReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty"},
        {"  \t", "empty"},
        {"tcp://host", "no port number"},
        {"tcp://host:", "no port number"},
        {"tcp://[::1]", "no port number"},
        {"tcp://host:0", "port 0"},
        {"tcp://host:65536", "above 65535"},
        {"tcp://host:123456789012345678901234567890", "above 65535"},
        {"tcp://host:20x1", "not a number"},
        {"tcp://host:-1", "not a number"},
        {"tcp://ho st:1", "no blanks"},
        {" tcp://host:1", "no blanks"},
        {"rfc2217://host:1 ", "no blanks"},
        {"telnet://host:23", "unknown scheme \"telnet\""},
        {"://host:1", "no scheme"},
        {"tcp://user:secret@host:1", "user name or password"},
        {"tcp://@host:1", "user name or password"},
        {"tcp://", "no host"},
        {"tcp://:2001", "no host before the port"},
        {"tcp://::1:2001", "in brackets"},
        {"tcp://[::1:2001", "closing"},
        {"tcp://[]:1", "no host inside"},
        {"tcp://[::g]:1", "not an IPv6 address"},
        {"tcp://[1:2:3:4:5:6:7:8:9]:1", "not an IPv6 address"},
        {"tcp://[1::2::3]:1", "not an IPv6 address"},
        {"tcp://[fe80::1%eth0]:1", "not an IPv6 address"},
        {"tcp://[::1]x:1", "unexpected"},
        {"tcp://host:2001/path", "nothing may follow host:port, found \"/path\""},
        {"tcp://host:2001?x=1", "nothing may follow"},
        {"tcp://host/x:2001", "nothing may follow"},
        {"tcp://ho!st:1", "character"},
        {"tcp://a..b:1", "empty part"},
        {"tcp://999.1.1.1:1", "not an IPv4 address"},
        {"tcp://127.0.0.01:1", "not an IPv4 address"},
        {"tcp:host:1", "tcp://host:port"},
        {"RFC2217:/host:1", "rfc2217://host:port"},
        {"127.0.0.50:4999", "needs its scheme: tcp://127.0.0.50:4999"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        const LineTarget t = parseLineTarget(text);
        EXPECT_EQ(t.kind, Kind::Invalid);
        EXPECT_NE(t.error.find(reason), std::string::npos) << t.error;
        if (std::string(reason) != "empty") {
            EXPECT_EQ(t.error.rfind(std::string("\"") + text, 0), 0u) << t.error;
        }
    }
}

TEST(LineAddress, ControlBytesAndLongTextsAreQuotedReadably) {
    const LineTarget t = parseLineTarget("tcp://h\x01st:1" + std::string(500, 'x'));
    EXPECT_EQ(t.kind, Kind::Invalid);
    EXPECT_NE(t.error.find("\\x01"), std::string::npos) << t.error;
    EXPECT_LT(t.error.size(), 300u);
}

}  // namespace
}  // namespace zelt
