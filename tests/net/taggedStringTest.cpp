/*
 * Checks how a connection replaces a tagged string by a 5-bit slot number, and the script
 * functions that create, read, expand and release tags. The client's table assigns slots and
 * announces them, while the server's table holds what it was told. A slot may stand in for the
 * text only after its acknowledgement has come back, so the order of sending, settling and sending
 * again matters in these tests. Packing tests write with the client and read the same buffer with
 * the server, without a packet in between.
 */
#include <gtest/gtest.h>

#include "core/bitStream.h"
#include "netConnectionTestUtil.h"
#include "netTestUtil.h"
#include "sim/connectionStringTable.h"

namespace {

class TaggedStringTest : public NetSimTest {
protected:
  void SetUp() override
  {
    NetSimTest::SetUp();
    mClient = makeLocalPair();
    mServer = mClient->getRemoteConnection();
  }

  // Lets the announcements arrive and their acknowledgements come back.
  void settle() { tick(20); }

  TestConnection *mClient = nullptr;
  NetConnection *mServer = nullptr;
};

} // namespace

TEST_F(TaggedStringTest, TheThirtyThirdStringEvictsTheLeastRecentlyUsedSlot)
{
  ConnectionStringTable *table = mClient->getStringTable();
  ConnectionStringTable *remote = mServer->getStringTable();
  std::vector<NetStringHandle> strings;
  for (S32 i = 0; i < 34; ++i)
    strings.emplace_back(("string" + std::to_string(i)).c_str());

  // An empty table hands out its slots in order, so string i gets slot i and the 32 slots are then
  // full.
  for (U32 i = 0; i < 32; ++i)
    EXPECT_EQ(table->checkString(strings[i]), i);
  settle();
  for (U32 i = 0; i < 32; ++i)
    EXPECT_EQ(remote->getRemoteString(i), strings[i]) << i;

  // Using string 0 again makes slot 1 the least recently used.
  bool received = false;
  // The round trip is over, so the slot counts as received. The call also marks it as used, which
  // makes the order of eviction 1, 2, ..., 31, 0.
  EXPECT_EQ(table->checkString(strings[0], &received), 0u);
  EXPECT_TRUE(received);
  EXPECT_EQ(table->getLeastRecentlyUsedSlot(), 1u);

  // String 32 pushes string 1 out of slot 1. The flag must fall back to false, since the peer
  // still links that slot with the old string until the new announcement is confirmed.
  EXPECT_EQ(table->checkString(strings[32], &received), 1u);
  EXPECT_FALSE(received);
  EXPECT_EQ(table->getSlot(strings[32].getIndex()), 1u);
  settle();
  EXPECT_EQ(remote->getRemoteString(1), strings[32]);

  // The evicted string is announced again, in the next slot in line.
  EXPECT_EQ(table->checkString(strings[1], &received), 2u);
  EXPECT_FALSE(received);
  settle();
  EXPECT_EQ(remote->getRemoteString(2), strings[1]);
  // Asking again after the round trip keeps the slot and now reports it as received.
  EXPECT_EQ(table->checkString(strings[1], &received), 2u);
  EXPECT_TRUE(received);
}

TEST_F(TaggedStringTest, AStringTravelsAsTextUntilItsSlotIsConfirmed)
{
  NetStringHandle string("a rather long tagged string");
  U8 buffer[256];
  auto packedBits = [&] {
    BitStream stream(buffer, sizeof(buffer));
    mClient->packTaggedString(&stream, string);
    const S32 bits = stream.getBitPosition();
    // Setting the same buffer again rewinds the stream, so that the server reads from the first
    // bit. The length has to be taken before this.
    stream.setBuffer(buffer, sizeof(buffer));
    EXPECT_EQ(mServer->unpackTaggedString(&stream), string);
    return bits;
  };
  const S32 first = packedBits();
  EXPECT_GT(first, 7);
  EXPECT_EQ(packedBits(), first) << "not yet acknowledged: text again";
  settle();
  EXPECT_EQ(packedBits(), 7) << "flag, received flag, 5-bit slot";

  BitStream stream(buffer, sizeof(buffer));
  mClient->packTaggedString(&stream, NetStringHandle());
  // A null handle costs just the leading flag bit, with no text or slot after it.
  EXPECT_EQ(stream.getBitPosition(), 1);
}

TEST_F(TaggedStringTest, ArgumentTextsTakeTheSmallestKindThatHoldsThem)
{
  struct Case {
    const char *text;
    S32 bits;           // -1: a text, more than the kind alone
    const char *unpacked; // null: the text itself
  };
  // A text starts with a 2-bit kind. Numbers add a sign bit and one or two size flags, then a
  // magnitude of 7, 15 or 31 bits: 42 is below 128 and takes 2+1+1+7 = 11 bits, 200 needs the
  // 15-bit form and takes 20, and 40000 is above 32767, so -40000 takes 36. A number is used only
  // if it prints back as the same text.
  const Case cases[] = {
      {"", 2, nullptr},
      {"42", 2 + 1 + 1 + 7, nullptr},
      {"0042", -1, nullptr}, // prints back as 42: a text
      {"-40000", 2 + 1 + 1 + 1 + 31, nullptr},
      {"200", 2 + 1 + 1 + 1 + 15, nullptr},
      {"2147483647", 2 + 1 + 1 + 1 + 31, nullptr},
      {"-2147483648", -1, nullptr}, // no magnitude in 31 bits
      {"\x01" "17", 2 + 5, "\x01" "17"},
      {"-", -1, nullptr},
      {"12abc", -1, nullptr},
      {"hello world", -1, nullptr},
  };
  for (const Case &c : cases) {
    U8 buffer[512];
    BitStream stream(buffer, sizeof(buffer));
    mClient->packString(&stream, c.text);
    if (c.bits >= 0)
      EXPECT_EQ(stream.getBitPosition(), c.bits) << c.text;
    else
      EXPECT_GT(stream.getBitPosition(), 2) << c.text;
    stream.setBuffer(buffer, sizeof(buffer));
    char out[1024];
    // A tag comes out with its slot number unchanged; turning the slot into a string is a separate
    // step, translateRemoteString. No size is passed, so the buffer must have room for the longest
    // text.
    mServer->unpackString(&stream, out);
    EXPECT_STREQ(out, c.unpacked ? c.unpacked : c.text);
    EXPECT_FALSE(stream.getErrorFlag());
  }
}

TEST_F(TaggedStringTest, ValidatingATagAnnouncesItsString)
{
  const std::string tag = callFunction({"addTaggedString", "validated"});
  // Skips the byte 1 in front of the decimal id.
  const U32 id = U32(dAtoi(tag.c_str() + 1));
  mClient->validateSendString(tag.c_str());
  mClient->validateSendString("not a tag");
  const U32 slot = mClient->getStringTable()->getSlot(id);
  settle();
  EXPECT_STREQ(mServer->getStringTable()->getRemoteString(slot).getString(), "validated");
  // Slots belong to one direction. The client announced this one but was told nothing about it, so
  // its own lookup gives index 0, while the server finds the string.
  EXPECT_EQ(mClient->translateRemoteString(slot).getIndex(), 0u);
  EXPECT_STREQ(mServer->translateRemoteString(slot).getString(), "validated");
  callFunction({"removeTaggedString", tag});
}

// ---- the script functions ----------------------------------------------------------------------

TEST_F(TaggedStringTest, AddingATextTwiceGivesOneTagWithTwoScriptReferences)
{
  const std::string a = callFunction({"addTaggedString", "twice"});
  const std::string b = callFunction({"addTaggedString", "twice"});
  ASSERT_EQ(a, b);
  ASSERT_EQ(a[0], '\x01');
  EXPECT_EQ(callFunction({"getTaggedString", a}), "twice");
  EXPECT_EQ(callFunction({"getTaggedString", a.substr(1)}), "twice") << "a bare number";
  // Two adds took two references, so the text survives the first removal and is gone after the
  // second.
  callFunction({"removeTaggedString", a});
  EXPECT_EQ(callFunction({"getTaggedString", a}), "twice");
  callFunction({"removeTaggedString", a});
  EXPECT_EQ(callFunction({"getTaggedString", a}), "");
  callFunction({"removeTaggedString", ""});
}

TEST_F(TaggedStringTest, BuildingATaggedStringStopsAtAMissingArgument)
{
  struct Case {
    const char *format;
    std::vector<std::string> args;
    std::string expected;
  };
  // The first row ends at "%3" because one argument was given. "%0", "%z" and a final "%" are no
  // placeholders and are copied as they stand. "%9" is the highest placeholder tested.
  const Case cases[] = {
      {"a%1b%3", {"x"}, "axb"},
      {"%2 and %1", {"one", "two"}, "two and one"},
      {"100%0 %z%", {}, "100%0 %z%"},
      {"%9", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}, "nine"},
  };
  for (const Case &c : cases) {
    const std::string tag = callFunction({"addTaggedString", c.format});
    std::vector<std::string> call = {"buildTaggedString", tag};
    // The arguments follow the tag, so "%1" is the third word of the call.
    call.insert(call.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(callFunction(call), c.expected) << c.format;
    callFunction({"removeTaggedString", tag});
  }

  // At most 511 characters: an argument that does not fit ends the text.
  const std::string tag = callFunction({"addTaggedString", "%1%1%1"});
  // One copy fits, but two would need 600 characters. The result is the first 300 and not a text
  // cut at 511.
  const std::string long300(300, 'q');
  EXPECT_EQ(callFunction({"buildTaggedString", tag, long300}), long300);
  // An id without a string gives an empty text. The literal is split because a hex escape would
  // otherwise take in the digits after it.
  EXPECT_EQ(callFunction({"buildTaggedString", "\x01" "999999"}), "");
  callFunction({"removeTaggedString", tag});
}
