/*
 * Checks how a text is cut into tokens, how lines are counted and which errors reach the console.
 * A case opens a text, advances token by token and reads the current token after each call. The
 * return value of advanceToken is not a sign that a token was read: it is false for the last token
 * when the text ends with it, so loops run until endOfFile. Errors are gathered by a recorder and
 * pile up until it is cleared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/memStream.h"
#include "core/tokenizer.h"
#include "support/consoleRecorder.h"

namespace {
struct TokenizerTest : ::testing::Test {
  Tokenizer tok;
  ConsoleRecorder console;
  std::vector<std::string> errors() const { return console.atLeast(ConsoleLogEntry::Error); }
  // Can be called repeatedly on the one tokenizer, and each call starts over at the first line. A
  // failed ASSERT leaves only this function, so the calling case would go on.
  void open(const std::string &text) { ASSERT_TRUE(tok.openBuffer(text.data(), static_cast<U32>(text.size()))); }
};
} // namespace

TEST_F(TokenizerTest, QuotedTokensAndCommentsAcrossLines)
{
  open("set \"a b\"\nx // comment");
  EXPECT_TRUE(tok.advanceToken(true));
  EXPECT_STREQ(tok.getToken(), "set");
  EXPECT_TRUE(tok.advanceToken(true));
  EXPECT_STREQ(tok.getToken(), "a b");
  EXPECT_TRUE(tok.advanceToken(true));
  EXPECT_STREQ(tok.getToken(), "x");
  // Lines count from 0, so the second line is 1.
  EXPECT_EQ(tok.getCurrentLine(), 1u);
  // Only a comment is left after x, so the call finds no token and leaves an empty one.
  EXPECT_FALSE(tok.advanceToken(true));
  EXPECT_STREQ(tok.getToken(), "");
  EXPECT_TRUE(tok.endOfFile());
  EXPECT_TRUE(errors().empty());
}

TEST_F(TokenizerTest, SplitsTable)
{
  // A quote that opens inside a word continues that token, but the closing quote ends it:
  // pre"quoted part"post gives "prequoted part" and "post".
  struct Case {
    const char *text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"  one\ttwo   three ", {"one", "two", "three"}},
      {"abc// no space before the comment\nd", {"abc", "d"}},
      {"a/b c/", {"a/b", "c/"}},                    // a single slash is ordinary
      {"pre\"quoted part\"post", {"prequoted part", "post"}},
      {"\"\" x", {"", "x"}},                         // an empty quote is an empty token
      {"// only a comment", {""}},
      {"x\r\n\r\n\r\ny", {"x", "y"}},
  };
  for (const Case &c : cases) {
    open(c.text);
    std::vector<std::string> got;
    // Testing the return value instead would drop the last token of most of these texts.
    while (!tok.endOfFile()) {
      tok.advanceToken(true);
      got.push_back(tok.getToken());
    }
    EXPECT_EQ(got, c.tokens) << c.text;
  }
}

TEST_F(TokenizerTest, LastTokenIsReadAlthoughTheCallReturnsFalse)
{
  open("abc");
  EXPECT_FALSE(tok.advanceToken(true));
  EXPECT_STREQ(tok.getToken(), "abc");
  EXPECT_TRUE(tok.endOfFile());
}

TEST_F(TokenizerTest, WithoutCrossLineStopsAtTheLineEnd)
{
  open("a\nb c");
  EXPECT_TRUE(tok.advanceToken(false));
  EXPECT_STREQ(tok.getToken(), "a");
  for (int i = 0; i < 2; ++i) { // does not move
    EXPECT_FALSE(tok.advanceToken(false));
    EXPECT_STREQ(tok.getToken(), "");
    EXPECT_FALSE(tok.endOfFile());
  }
  // Only a call that may cross lines gets past the line end, and it is then that the line count
  // goes up.
  EXPECT_TRUE(tok.advanceToken(true));
  EXPECT_STREQ(tok.getToken(), "b");
  EXPECT_EQ(tok.getCurrentLine(), 1u);
}

TEST_F(TokenizerTest, CountsOneLinePerRunOfLineEnds)
{
  struct Case {
    const char *text;
    U32 lineOfLast;
  } cases[] = {{"a\nb", 1}, {"a\n\n\nb", 1}, {"a\r\n\r\nb", 1}, {"a\nb\nc", 2}, {"a // c\n\nb", 1}, {"a", 0}};
  for (const Case &c : cases) {
    open(c.text);
    while (!tok.endOfFile())
      tok.advanceToken(true);
    EXPECT_EQ(tok.getCurrentLine(), c.lineOfLast) << c.text;
  }
}

TEST_F(TokenizerTest, RegressMakesThePreviousTokenCurrent)
{
  open("one two three four");
  tok.advanceToken(true);
  tok.advanceToken(true);
  EXPECT_STREQ(tok.getToken(), "two");
  // Steps back from "two" to "one", so the next advance reads "two" again.
  EXPECT_TRUE(tok.regressToken(true));
  EXPECT_STREQ(tok.getToken(), "one");
  EXPECT_TRUE(tok.advanceToken(true));
  EXPECT_STREQ(tok.getToken(), "two");
  EXPECT_TRUE(tok.advanceToken(true));
  EXPECT_STREQ(tok.getToken(), "three");
  EXPECT_TRUE(tok.tokenICmp("THREE"));
  // The whole token must match, not just its beginning.
  EXPECT_FALSE(tok.tokenICmp("thre"));

  // Rewinds to the start of the same text and clears the current token; nothing has to be
  // reopened.
  EXPECT_TRUE(tok.reset());
  EXPECT_STREQ(tok.getToken(), "");
  EXPECT_TRUE(tok.advanceToken(true));
  EXPECT_STREQ(tok.getToken(), "one");
}

TEST_F(TokenizerTest, ReportsUnterminatedQuotesAndMissingTokens)
{
  open("x\n\"a\r\nb\" c");
  tok.advanceToken(true);
  EXPECT_TRUE(tok.advanceToken(true));
  EXPECT_EQ(std::string(tok.getToken()), "a\r\nb"); // the line end stays in the token
  ASSERT_EQ(errors().size(), 1u);                    // CR LF is one line end
  // The number is the line on which the quote started, counted from 0.
  EXPECT_EQ(errors()[0], "End of line reached before end of quote.  Quote started: (: 1)");
  EXPECT_FALSE(tok.advanceToken(true));
  EXPECT_STREQ(tok.getToken(), "c");

  // Earlier errors would otherwise add to the count expected below.
  console.clear();
  open("\"abc");
  EXPECT_FALSE(tok.advanceToken(true));
  EXPECT_STREQ(tok.getToken(), "abc");
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "End of file before quote closed.  Quote started: (: 0)");

  console.clear();
  open("a\n  \n");
  // The second argument makes a missing token an error. The first call finds "a" and is silent;
  // the second meets only blanks and reports.
  tok.advanceToken(true, true);
  EXPECT_TRUE(errors().empty());
  tok.advanceToken(true, true);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "Error parsing:  at or around line: 2");
}

TEST_F(TokenizerTest, OverlongTokenIsCutWithOneError)
{
  std::string text(3000, 'q');
  open(text + " next");
  EXPECT_TRUE(tok.advanceToken(true));
  // The characters beyond the limit are dropped rather than returned as a further token, so "next"
  // follows directly.
  EXPECT_EQ(std::string(tok.getToken()), std::string(Tokenizer::MaxTokenLength, 'q'));
  EXPECT_EQ(errors().size(), 1u);
  tok.advanceToken(true);
  EXPECT_STREQ(tok.getToken(), "next");
}

TEST_F(TokenizerTest, OpensAWholeStream)
{
  char text[] = "first \"second one\"\nthird";
  // The size leaves out the array's terminator, which is not part of the text.
  MemStream stream(sizeof(text) - 1, text, true, false);
  ASSERT_TRUE(tok.openFile(&stream));
  std::vector<std::string> got;
  while (!tok.endOfFile()) {
    tok.advanceToken(true);
    got.push_back(tok.getToken());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"first", "second one", "third"}));

  // A stream that cannot deliver its bytes leaves no text behind.
  MemStream writeOnly(sizeof(text) - 1, text, false, true);
  EXPECT_FALSE(tok.openFile(&writeOnly));
  EXPECT_TRUE(tok.endOfFile());
  EXPECT_FALSE(tok.advanceToken(true));
  EXPECT_STREQ(tok.getToken(), "");

  // No bytes at all is a successful open that is at its end at once, unlike the stream that cannot
  // be read.
  MemStream empty(0, text);
  EXPECT_TRUE(tok.openFile(&empty));
  EXPECT_TRUE(tok.endOfFile());
}
