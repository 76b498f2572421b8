/*
 * Checks the scanner by turning its tokens into text. scanAll hands a script to setScanBuffer,
 * scans until Tok::End and joins what describe writes for each token; expectTable compares that
 * with a table. The rows of a table share the fixture's scanner, so setScanBuffer must also clear
 * whatever state the previous text left. Tests of interning, line numbers and read-ahead use the
 * scanner directly, since the joined text does not show these.
 */
#include <cstdio>
#include <cstring>

#include "console/compiler/scanner.h"
#include "core/stringTable.h"
#include "scriptTestSupport.h"

namespace {
// "kind:value" per token, blank-separated; operators and keywords by their
// spelling; the final end of input is left out.
std::string describe(const Token &t)
{
  char buf[64];
  switch (t.type) {
  case Tok::Ident: return std::string("ident:") + t.value.name;
  case Tok::Var: return std::string("var:") + t.value.name;
  case Tok::IntConst: return "int:" + std::to_string(t.value.i);
  case Tok::FltConst:
    std::snprintf(buf, sizeof(buf), "float:%g", t.value.f);
    return buf;
  case Tok::StrConst:
  case Tok::TagConst: {
    std::string out = t.type == Tok::StrConst ? "str:" : "tag:";
    // Stops at the first zero byte, so whatever follows an escaped zero is not shown: the literal
    // ending in "\x00z" comes out as AJJ.
    for (const char *p = t.value.str; *p; ++p) {
      // Where char is signed, a byte above 127 would otherwise be printed as a negative number.
      unsigned char c = static_cast<unsigned char>(*p);
      if (c < 32 || c >= 127) {
        std::snprintf(buf, sizeof(buf), "<%d>", c);
        out += buf;
      } else {
        out += static_cast<char>(c);
      }
    }
    return out;
  }
  // The four joining operators share this token type; the value is the code of the character put
  // between the texts, with 0 for "@", which adds nothing.
  case Tok::Cat: return "cat:" + std::to_string(t.value.ch);
  case Tok::Illegal: return "illegal";
  default: return tokenName(t.type);
  }
}

std::string scanAll(CmdScanner &scanner, const char *text)
{
  scanner.setScanBuffer(text, nullptr);
  std::string out;
  for (Token t = scanner.scan(); t.type != Tok::End; t = scanner.scan())
    out += (out.empty() ? "" : " ") + describe(t);
  return out;
}

struct ScanCase {
  const char *text;
  const char *tokens;
};

class ScannerTest : public ScriptTest {
protected:
  CmdScanner scanner;
  void expectTable(const ScanCase *cases, size_t count)
  {
    for (size_t i = 0; i < count; ++i)
      EXPECT_EQ(scanAll(scanner, cases[i].text), cases[i].tokens) << "text: " << cases[i].text;
  }
};
} // namespace

TEST_F(ScannerTest, Numbers)
{
  // A dot or an exponent joins a number only if a digit follows in the right place, so "1." is an
  // int and a dot, and "1e+" is three tokens. Values past the signed range wrap to 32 bits:
  // 0xdeadBEEF is 3735928559, less 4294967296 gives -559038737.
  const ScanCase cases[] = {
    {"0 42 007", "int:0 int:42 int:7"},
    {"1.", "int:1 ."},
    {".5", "float:0.5"},
    {"1.5 10.25", "float:1.5 float:10.25"},
    {"1e5 1E+2 2e-1", "float:100000 float:100 float:0.2"},
    {"1.5e3 .5e1", "float:1500 float:5"},
    {"1e", "int:1 ident:e"},
    {"1e+", "int:1 ident:e +"},
    {"1.e5", "int:1 . ident:e5"},
    {"1.5.", "float:1.5 ."},
    {"0x1F 0XfF 0xdeadBEEF", "int:31 int:255 int:-559038737"},
    {"0x", "int:0 ident:x"},
    {"0xg", "int:0 ident:xg"},
    {"0x1g", "int:1 ident:g"},
    {"12abc", "int:12 ident:abc"},
    {"true false True FALSE", "int:1 int:0 ident:True ident:FALSE"},
    {"4294967295", "int:-1"},
  };
  expectTable(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(ScannerTest, NamesAndVariables)
{
  // Colons belong to a variable only when more of the name follows them, so "$a::" gives back the
  // "::" as a token. A percent sign before a plain number is the operator, but "%1a" is illegal as
  // a whole.
  const ScanCase cases[] = {
    {"foo _bar b9", "ident:foo ident:_bar ident:b9"},
    {"a::b", "ident:a :: ident:b"},
    {"$a %b $_x1", "var:$a var:%b var:$_x1"},
    {"$a::b %a:b", "var:$a::b var:%a:b"},
    {"$a::b::c $a:::b", "var:$a::b::c var:$a:::b"},
    {"$a:", "var:$a :"},
    {"$a::", "var:$a ::"},
    {"$a:: b", "var:$a :: ident:b"},
    {"%1", "% int:1"},
    {"%1a $12_b", "illegal illegal"},
    {"$", "illegal"},
    {"$ a", "illegal ident:a"},
  };
  expectTable(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(ScannerTest, NamesAreInternedIgnoringCaseWithTheFirstSpelling)
{
  // Comparing the names with EXPECT_EQ compares pointers, so this proves that both spellings share
  // one string table entry, not just that their texts match.
  scanner.setScanBuffer("FooBar foobar $Var $VAR", nullptr);
  Token a = scanner.scan(), b = scanner.scan(), c = scanner.scan(), d = scanner.scan();
  EXPECT_EQ(a.value.name, b.value.name);
  EXPECT_EQ(c.value.name, d.value.name);
  EXPECT_EQ(a.value.name, StringTable->insert("FOOBAR"));
}

TEST_F(ScannerTest, IdentifiersHaveNoLengthLimit)
{
  // The only different character comes last, so a name cut short at any length would fail the
  // comparison.
  std::string longName(1000, 'x');
  longName += "y";
  scanner.setScanBuffer(longName.c_str(), nullptr);
  Token t = scanner.scan();
  ASSERT_EQ(t.type, Tok::Ident);
  EXPECT_STREQ(t.value.name, longName.c_str());
}

TEST_F(ScannerTest, KeywordsAreCaseSensitiveWholeWords)
{
  // "switch$" is one token only when the dollar sign touches the word; after a blank, a lone "$"
  // is illegal. Longer words that begin with a keyword stay identifiers.
  const ScanCase cases[] = {
    {"break return else while do if for continue function new datablock case switch default package namespace",
     "break return else while do if for continue function new datablock case switch default package namespace"},
    {"Break breaks If WHILE", "ident:Break ident:breaks ident:If ident:WHILE"},
    {"switch$ switch $", "switch$ switch illegal"},
    {"switch$a", "switch$ ident:a"},
    {"or order OR", "or ident:order ident:OR"},
    {"NL TAB SPC @", "cat:10 cat:9 cat:32 cat:0"},
    {"NLx TABS SPC2 nl", "ident:NLx ident:TABS ident:SPC2 ident:nl"},
  };
  expectTable(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(ScannerTest, Operators)
{
  // The longest operator wins at each position, so "===" splits into "==" and "=", and "+++" into
  // "++" and "+". In "!$x" the dollar sign starts a variable, since "!$=" needs the equals sign.
  const ScanCase cases[] = {
    {"== != >= <= && || :: -- ++ $= !$= << >>", "== != >= <= && || :: -- ++ $= !$= << >>"},
    {"+= -= *= /= %= &= ^= |= <<= >>=", "+= -= *= /= %= &= ^= |= <<= >>="},
    {"? [ ] ( ) + - * / < > | . ! : ; { } , & % ^ ~ =", "? [ ] ( ) + - * / < > | . ! : ; { } , & % ^ ~ ="},
    {"a<<=b>>c", "ident:a <<= ident:b >> ident:c"},
    {"===", "== ="},
    {"!$x !$=", "! var:$x !$="},
    {"%=%a", "%= var:%a"},
    {"a.b", "ident:a . ident:b"},
    {"+++", "++ +"},
  };
  expectTable(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(ScannerTest, IllegalCharacters)
{
  // The literal is split after \x01 because a C++ hex escape takes every hex digit that follows,
  // and "b" is one.
  const ScanCase cases[] = {
    {"# ` \\", "illegal illegal illegal"},
    {"a\x01" "b", "ident:a illegal ident:b"},
    {"\x80x", "illegal ident:x"},
  };
  expectTable(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(ScannerTest, WhitespaceAndComments)
{
  const ScanCase cases[] = {
    {" \t\v\f\r a \r\n b", "ident:a ident:b"},
    {"a // comment ; b\nc", "ident:a ident:c"},
    {"a /* x ; \n y */ b", "ident:a ident:b"},
    {"a /* ** / */ b", "ident:a ident:b"},
    {"a /**/ b", "ident:a ident:b"},
    {"a / * b", "ident:a / * ident:b"},
  };
  expectTable(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(ScannerTest, StringLiteralsCollapseEveryEscape)
{
  // The colour codes \c0 to \c9 skip the values 9, 10 and 13, which are tab, newline and carriage
  // return. A string that starts with \c0 gets an extra byte 2 in front, while "a\c0b" does not.
  // An unknown escape such as \q keeps just its letter.
  const ScanCase cases[] = {
    {"\"abc\" 'tag'", "str:abc tag:tag"},
    {"\"\"", "str:"},
    {"\"\\n\\r\\t\"", "str:<10><13><9>"},
    {"\"\\x41\\x4a\\x4A\\x00z\"", "str:AJJ"},
    {"\"\\cr\\cp\\co\"", "str:<15><16><17>"},
    {"\"x\\c0\\c1\\c2\\c3\\c4\\c5\\c6\\c7\\c8\\c9\"", "str:x<1><2><3><4><5><6><7><11><12><14>"},
    {"\"a\\c0b\"", "str:a<1>b"},
    {"\"\\c0b\"", "str:<2><1>b"},
    {"\"\\\\ \\\" \\' \\q\"", "str:\\ \" ' q"},
    {"'it\\'s' \"say \\\"hi\\\"\"", "tag:it's str:say \"hi\""},
    {"\"a'b\" 'a\"b'", "str:a'b tag:a\"b"},
  };
  expectTable(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(ScannerTest, MalformedEscapeEndsTheInput)
{
  const ScanCase cases[] = {
    {"a \"\\x4\" b", "ident:a"},
    {"a \"\\xg1\" b", "ident:a"},
    {"a \"\\cz\" b", "ident:a"},
    {"a 'x\\c' b", "ident:a"},
  };
  expectTable(cases, KV_ARRAY_COUNT(cases));
  // Scanning again after the bad escape must still report the end, not resume at b.
  scanner.setScanBuffer("\"\\x4\" b", nullptr);
  EXPECT_EQ(scanner.scan().type, Tok::End);
  EXPECT_EQ(scanner.scan().type, Tok::End);
}

TEST_F(ScannerTest, UnterminatedStringIsAnIllegalQuote)
{
  // Only the opening quote is illegal; the text behind it is then scanned as ordinary tokens. In
  // the second row the backslash and the closing quote therefore turn up as illegal tokens of
  // their own.
  const ScanCase cases[] = {
    {"\"abc\nx", "illegal ident:abc ident:x"},
    {"\"ab\\\nc\"", "illegal ident:ab illegal ident:c illegal"},
    {"'abc", "illegal ident:abc"},
  };
  expectTable(cases, KV_ARRAY_COUNT(cases));
}

TEST_F(ScannerTest, ZeroAnd255EndTheInput)
{
  // The array holds a "c" behind the zero byte, which must not show up as a token.
  const char text[] = "a b\0c";
  scanner.setScanBuffer(text, nullptr);
  EXPECT_EQ(scanAll(scanner, text), "ident:a ident:b");
  EXPECT_EQ(scanAll(scanner, "a \xff b"), "ident:a");
  // The byte 255 ends the input before the closing quote is found, so the literal counts as
  // unterminated and its "a" is scanned as a name.
  EXPECT_EQ(scanAll(scanner, "\"a\xff\" b"), "illegal ident:a");
}

TEST_F(ScannerTest, TokensCarryTheirLine)
{
  scanner.setScanBuffer("a\nif\r\n/* 1\n2 */ b // c\n\nwhile", nullptr);
  const S32 expected[] = {1, 2, 4, 6};
  for (S32 line : expected)
    EXPECT_EQ(scanner.scan().line, line);
  EXPECT_EQ(scanner.scan().type, Tok::End);
  EXPECT_EQ(scanner.getLine(), 6);
}

TEST_F(ScannerTest, ReadsWholeLinesAhead)
{
  const char *text = "a b\ncd e\n\nf";
  // The position moves a whole line at a time, newline included: 4 after "a b", then 4 + 5 = 9
  // once cd is needed. Fetching f passes the empty line and reaches the end at 11.
  scanner.setScanBuffer(text, nullptr);
  scanner.scan(); // a
  EXPECT_EQ(scanner.getReadPosition(), 4u);
  scanner.scan(); // b
  EXPECT_EQ(scanner.getReadPosition(), 4u);
  scanner.scan(); // cd
  EXPECT_EQ(scanner.getReadPosition(), 9u);
  scanner.scan(); // e
  scanner.scan(); // f
  EXPECT_EQ(scanner.getReadPosition(), std::strlen(text));

  // A single line of 10001 characters must be taken whole, however far its first token lies from
  // the start.
  std::string wide(10000, ' ');
  wide += "x";
  scanner.setScanBuffer(wide.c_str(), nullptr);
  EXPECT_EQ(scanner.scan().type, Tok::Ident);
  EXPECT_EQ(scanner.getReadPosition(), wide.size());
}
