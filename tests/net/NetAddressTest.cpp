/*
 * Checks the reading of host:port text into a NetAddress and the writing of one back to text. The
 * parser runs through a table: an accepted text must fill in both numbers, a refused one must
 * leave the address as it was and explain itself in words. The formatter is checked on fixed
 * values, including one with port 0, which the parser refuses.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/NetAddress.h"

namespace {

struct AddressCase {
    const char16_t* text;
    bool parses;
    uint32_t ip;
    uint16_t port;
    const char16_t* messagePart;  // a piece of the message when it does not parse
};

TEST(NetAddress, ReadsHostAndPortOrSaysWhatIsWrong) {
    // The text is split at its last colon, and the host must be four numbers, empty or localhost
    // in small letters. The port takes digits alone: a sign, a blank or hex is refused. A leading
    // zero passes (07777 is 7777), but nine digits do not, even when their value is 7777.
    const AddressCase cases[] = {
        {u"127.0.0.1:7777", true, 0x7F000001, 7777, nullptr},
        {u":7777", true, 0x7F000001, 7777, nullptr},
        {u"localhost:7777", true, 0x7F000001, 7777, nullptr},
        {u"192.168.1.5:7777", true, 0xC0A80105, 7777, nullptr},
        {u"10.0.0.1:65535", true, 0x0A000001, 65535, nullptr},
        {u"1.2.3.4:5:6", false, 0, 0, u"four numbers"},  // the port is after the last colon
        {u"::7777", false, 0, 0, u"four numbers"},
        {u"127.0.0.1:0", false, 0, 0, u"from 1 to 65535"},
        {u"127.0.0.1:65536", false, 0, 0, u"from 1 to 65535"},
        {u"127.0.0.1:-1", false, 0, 0, u"from 1 to 65535"},
        {u"127.0.0.1:", false, 0, 0, u"from 1 to 65535"},
        {u"127.0.0.1:99999999999999", false, 0, 0, u"from 1 to 65535"},
        {u"10.0.0.1:07777", true, 0x0A000001, 7777, nullptr},
        {u"1.2.3.4:7777garbage", false, 0, 0, u"from 1 to 65535"},
        {u"1.2.3.4:7777 ", false, 0, 0, u"from 1 to 65535"},
        {u"1.2.3.4: 7777", false, 0, 0, u"from 1 to 65535"},
        {u"1.2.3.4:+7777", false, 0, 0, u"from 1 to 65535"},
        {u"1.2.3.4:7777.5", false, 0, 0, u"from 1 to 65535"},
        {u"1.2.3.4:0x1E61", false, 0, 0, u"from 1 to 65535"},
        {u"1.2.3.4:65536", false, 0, 0, u"from 1 to 65535"},
        {u"1.2.3.4:000007777", false, 0, 0, u"from 1 to 65535"},
        {u"1.2.3:7777", false, 0, 0, u"four numbers"},
        {u"1.2.3.256:7777", false, 0, 0, u"four numbers"},
        {u"1.2.3.4.5:7777", false, 0, 0, u"four numbers"},
        {u"1.2.3.4x:7777", false, 0, 0, u"four numbers"},
        {u"-1.2.3.4:7777", false, 0, 0, u"four numbers"},
        {u"example.org:7777", false, 0, 0, u"four numbers"},
        {u"LOCALHOST:7777", false, 0, 0, u"four numbers"},
        {u"7777", false, 0, 0, u"no colon"},
        {u"", false, 0, 0, u"no colon"},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(std::string(CTStringA(CTString(c.text)).c_str()));
        // No row expects 1 and 2, so a refused text that wrote to the address would show.
        NetAddress address{1, 2};
        CTString message;
        EXPECT_EQ(ParseNetAddress(c.text, &address, &message), c.parses);
        if (c.parses) {
            EXPECT_EQ(address.ip, c.ip);
            EXPECT_EQ(address.port, c.port);
        } else {
            EXPECT_EQ(address, (NetAddress{1, 2})) << "a refused text leaves the address alone";
            EXPECT_NE(message.View().find(c.messagePart), std::u16string_view::npos)
                << CTStringA(message).c_str();
        }
    }
}

TEST(NetAddress, RefusesALongHostAndNullArguments) {
    NetAddress address;
    // Sixty-four digits are too many for the host; the message is left out, as it may be.
    const std::u16string longHost = std::u16string(64, u'1') + u":7777";
    EXPECT_FALSE(ParseNetAddress(longHost.c_str(), &address));
    EXPECT_FALSE(ParseNetAddress(nullptr, &address));
    // This text is valid, so the refusal is due to the missing place for the result.
    EXPECT_FALSE(ParseNetAddress(u":7777", nullptr));
}

TEST(NetAddress, FormatsFourBytesFromTheTopAndThePort) {
    EXPECT_EQ(FormatNetAddress(NetAddress{0xC0A80105, 7777}), u"192.168.1.5:7777");
    EXPECT_EQ(FormatNetAddress(NetAddress{}), u"0.0.0.0:0");
    EXPECT_EQ(FormatNetAddress(NetAddress{0xFFFFFFFF, 65535}), u"255.255.255.255:65535");
}

}  // namespace
