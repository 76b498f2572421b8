#include <gtest/gtest.h>

#include <string>

#include "console/core/escapeSequences.h"

namespace {
std::string expand(const std::string &text)
{
  std::string out(text.size() * 4 + 1, '\0');
  expandEscapeSequences(out.data(), text.c_str());
  return out.c_str();
}

// The collapsed text, or "FAIL".
std::string collapse(const std::string &text)
{
  std::string buf = text;
  return collapseEscapeSequences(buf.data()) ? std::string(buf.c_str()) : "FAIL";
}
} // namespace

TEST(EscapeSequences, ExpandWritesEachSpecialByte)
{
  struct {
    const char *text;
    const char *expanded;
  } cases[] = {
    {"plain", "plain"},
    {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
    {"\"q\" 'q' \\", "\\\"q\\\" \\'q\\' \\\\"},
    {"\x01\x02\x03\x04\x05\x06\x07\x0b\x0c\x0e", "\\c0\\c1\\c2\\c3\\c4\\c5\\c6\\c7\\c8\\c9"},
    {"\x0f", "\\cr"},
    {"\x10\x11\x1f\x08", "\\x10\\x11\\x1F\\x08"},
    {"\x7f\x80\xff", "\x7f\x80\xff"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(expand(c.text), c.expanded) << c.text;
}

TEST(EscapeSequences, ExpandWorstCaseFitsFourBytesPerByte)
{
  std::string text(100, '\x1f');
  EXPECT_EQ(expand(text).size(), 400u);
}

TEST(EscapeSequences, CollapseTurnsEscapesIntoBytes)
{
  struct {
    const char *text;
    std::string collapsed;
  } cases[] = {
    {"\\n\\r\\t", "\n\r\t"},
    {"\\x41\\x7e\\x7E", "A~~"},
    {"\\cr\\cp\\co", "\x0f\x10\x11"},
    {"a\\c0\\c5\\c9", "a\x01\x06\x0e"},
    {"\\c0x", "\x02\x01x"},
    {"\\c1x", "\x02x"},
    {"\\\\ \\\" \\' \\q", "\\ \" ' q"},
    {"end\\", "end"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(collapse(c.text), c.collapsed) << c.text;
}

TEST(EscapeSequences, CollapseRejectsMalformedEscapes)
{
  for (const char *bad : {"\\x", "\\x4", "\\x4g", "\\xg4", "\\c", "\\cz", "\\cR", "a\\x1"})
    EXPECT_EQ(collapse(bad), "FAIL") << bad;
}

TEST(EscapeSequences, ExpandThenCollapseGivesTheTextBack)
{
  // Every byte but 0, and not a leading byte 1 (which marks tagged strings).
  std::string all = "x";
  for (int b = 1; b < 256; ++b)
    all += static_cast<char>(b);
  EXPECT_EQ(collapse(expand(all)), all);
}
