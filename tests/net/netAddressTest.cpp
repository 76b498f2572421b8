/*
 * Checks how texts turn into a NetAddress and back, and when two addresses count as equal. The
 * parsing tests hand a text to stringToAddress and then look at the fields it filled in, or at the
 * text addressToString makes of them, so a mismatch there can come from either direction. The
 * comparison test builds its values by hand and does not depend on the parser.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/platformNet.h"

namespace {

std::string toText(const NetAddress &a)
{
  char text[256];
  Net::addressToString(&a, text);
  return text;
}

// The rest of the struct is zeroed, so two results differ just in the values passed in.
NetAddress ip(U8 a, U8 b, U8 c, U8 d, U16 port)
{
  NetAddress out{};
  out.type = NetAddress::IPAddress;
  out.netNum[0] = a;
  out.netNum[1] = b;
  out.netNum[2] = c;
  out.netNum[3] = d;
  out.port = port;
  return out;
}

} // namespace

TEST(NetAddress, ParsesTextsToAddressesAndFormatsThemBack)
{
  struct Case {
    std::string text;
    std::string formatted;
  };
  // A text without a port comes back with 28000, and prefixes and host words are accepted in lower
  // or upper case.
  const Case cases[] = {
      {"IP:127.0.0.1:28000", "IP:127.0.0.1:28000"},
      {"127.0.0.1:28000", "IP:127.0.0.1:28000"},
      {"ip:10.1.2.3:80", "IP:10.1.2.3:80"},
      {"192.168.0.7", "IP:192.168.0.7:28000"},
      {"localhost", "IP:127.0.0.1:28000"},
      {"IP:localhost:1234", "IP:127.0.0.1:1234"},
      {"broadcast", "IP:Broadcast:28000"},
      {"IP:broadcast", "IP:Broadcast:28000"},
      {"IP:BROADCAST:28001", "IP:Broadcast:28001"},
      {"ipx:broadcast", "IPX:00000000:FFFFFFFFFFFF:28000"},
      {"IPX:broadcast:5", "IPX:00000000:FFFFFFFFFFFF:5"},
      {"ipx:0a0b0c0d:010203040506", "IPX:0A0B0C0D:010203040506:28000"},
      {"ipx:0a0b0c0d:010203040506:99", "IPX:0A0B0C0D:010203040506:99"},
  };
  for (const Case &c : cases) {
    NetAddress a;
    ASSERT_TRUE(Net::stringToAddress(c.text.c_str(), &a)) << c.text;
    EXPECT_EQ(toText(a), c.formatted) << c.text;
  }
}

TEST(NetAddress, RefusesMalformedAndOverlongTexts)
{
  // 10 characters of host and colon, 240 zeros and 5 digits make 255; one more character in front
  // makes 256, which is refused.
  const std::string port(240, '0');
  // 255 characters is within the limit: the port digits all read as 28000.
  const std::string longest = "127.0.0.1:" + port + "28000";
  ASSERT_EQ(longest.size(), 255u);
  NetAddress a;
  ASSERT_TRUE(Net::stringToAddress(longest.c_str(), &a));
  EXPECT_EQ(toText(a), "IP:127.0.0.1:28000");
  EXPECT_FALSE(Net::stringToAddress(("0" + longest).c_str(), &a));
  EXPECT_FALSE(Net::stringToAddress(("IP:0" + longest).c_str(), &a));

  for (const char *bad : {"ipx:", "ipx:0a0b0c:010203040506", "ipx:nothex", "ipx:broadcast:"})
    EXPECT_FALSE(Net::stringToAddress(bad, &a)) << bad;
}

TEST(NetAddress, IpxTypeAndNodeBytes)
{
  NetAddress a;
  ASSERT_TRUE(Net::stringToAddress("ipx:broadcast:5", &a));
  EXPECT_EQ(a.type, U32(NetAddress::IPXAddress));
  EXPECT_EQ(a.port, 5);
  for (U8 b : a.nodeNum)
    EXPECT_EQ(b, 0xFF);
  // There is never an IPX socket.
  const U8 byte = 1;
  EXPECT_EQ(Net::sendto(&a, &byte, 1), Net::OtherError);
}

TEST(NetAddress, ComparesNodeBytesOnlyForIpx)
{
  NetAddress a = ip(10, 0, 0, 1, 500);
  NetAddress b = a;
  // Both are IP addresses here, so the odd node byte must not count; once both are IPX, the same
  // byte tells them apart.
  b.nodeNum[3] = 9;
  EXPECT_TRUE(Net::compareAddresses(&a, &b));

  a.type = b.type = NetAddress::IPXAddress;
  EXPECT_FALSE(Net::compareAddresses(&a, &b));
  b.nodeNum[3] = a.nodeNum[3];
  EXPECT_TRUE(Net::compareAddresses(&a, &b));

  NetAddress c = ip(10, 0, 0, 1, 500);
  NetAddress d = ip(10, 0, 0, 1, 501);
  EXPECT_FALSE(Net::compareAddresses(&c, &d));
  d = ip(10, 0, 0, 2, 500);
  EXPECT_FALSE(Net::compareAddresses(&c, &d));
}
