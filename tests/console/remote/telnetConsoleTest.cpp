// The telnet console against real clients over 127.0.0.1: nc and a socket of
// the test. The console is polled by the test, as the main loop would.
#include <gtest/gtest.h>

#include "console/core/console.h"
#include "console/remote/telnetConsole.h"
#include "consoleTestUtil.h"
#include "platform/platformNet.h"
#include "remoteTestSupport.h"

namespace {

// The greeting goes out with its terminating NUL.
const char kWelcomeText[] = "Halcor Telnet Remote Console\r\n\r\nEnter Password:";
// The sizeof counts the closing NUL, so the string keeps that byte; built from the pointer alone
// it would end before it, and the exact comparisons with the received greeting would fail.
const std::string kWelcome(kWelcomeText, sizeof(kWelcomeText));
const std::string kTryAgain = "Nope... try agian.\r\nEnter Password:";
const std::string kTooManyTries = "Too many tries... cya.";

// Console output ends in NUL, CR, LF: withNul("frame 7") has 7 + 1 + 2 = 10 bytes. The NUL is
// added as a counted string because appending the literal "\0" would add nothing.
std::string withNul(const std::string &line) { return line + std::string(1, '\0') + "\r\n"; }

class TelnetConsoleTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Con::setVariable("Pref::Net::BindAddress", "");
    TelnetConsole::create();
    port = findFreeTcpPort();
  }
  void TearDown() override { TelnetConsole::destroy(); }

  void listen(const char *consolePassword, const char *listenPassword, bool echo = false)
  {
    TelConsole->setTelnetParameters(port, consolePassword, listenPassword, echo);
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE(TelConsole->isListening());
  }

  static void step()
  {
    TelConsole->process();
    Net::process();
  }

  // Polls until the client has received the text (or the peer closed).
  bool receive(LoopbackClient &client, const std::string &text)
  {
    // A closed connection ends the wait early instead of using up pumpUntil's time limit, and the
    // second search then decides the result. Text received since the last clear() counts, so clear
    // first when the awaited reply may look like an earlier one.
    return pumpUntil(
        [&] {
          step();
          client.poll();
        },
        [&] { return client.received().find(text) != std::string::npos || client.peerClosed(); }, client.fd()) &&
           client.received().find(text) != std::string::npos;
  }

  // Runs nc with the lines as its whole input until the server ends the
  // connection; nc's output.
  std::string netcatUntilClosed(const std::string &input)
  {
    NetcatClient nc(port);
    EXPECT_TRUE(nc.started());
    nc.write(input);
    nc.closeInput();
    EXPECT_TRUE(pumpUntil(
        [&] {
          step();
          nc.poll();
        },
        [&] { return nc.exited(); }, nc.outputFd()))
        << "the connection did not end";
    // nc may write its last bytes and exit after the step's poll but before exited() is asked, so
    // one more poll collects them.
    nc.poll();
    return nc.output();
  }

  U16 port = 0;
  PostedConsoleLines posted;
};

} // namespace

TEST_F(TelnetConsoleTest, ListensOnLoopbackUnlessTheBindAddressPreferenceSaysOtherwise)
{
  listen("full", "look");
  EXPECT_EQ(listeningAddress(port), "127.0.0.1");

  Con::setVariable("Pref::Net::BindAddress", "0.0.0.0");
  U16 other = findFreeTcpPort();
  // Moving to another port picks up the changed preference and gives up the old port, whose lookup
  // then finds no listener and returns an empty string.
  TelConsole->setTelnetParameters(other, "full", "look", false);
  EXPECT_EQ(listeningAddress(other), "0.0.0.0");
  EXPECT_EQ(listeningAddress(port), "");

  TelConsole->setTelnetParameters(0, "", "", false);
  EXPECT_FALSE(TelConsole->isListening());
}

TEST_F(TelnetConsoleTest, FullAccessRunsCommandsAndSeesTheConsole)
{
  listen("s3cret", "look");
  LineCapture log;
  LoopbackClient client(port);
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(receive(client, kWelcome));
  EXPECT_TRUE(log.contains("Telnet connection from 127.0.0.1"));

  client.clear();
  client.send("s3cret\r\n");
  ASSERT_TRUE(receive(client, "% "));
  EXPECT_EQ(client.received(), "\r\n% ");

  // Typed characters come back with the line end, then the prompt.
  client.clear();
  client.send("echo(\"hi\");\n");
  ASSERT_TRUE(receive(client, "% "));
  EXPECT_EQ(client.received(), "echo(\"hi\");\r\n% ");
  ASSERT_EQ(posted.lines().size(), 1u);
  EXPECT_EQ(posted.lines()[0], "echo(\"hi\");");

  client.clear();
  Con::printf("frame %d", 7);
  ASSERT_TRUE(receive(client, withNul("frame 7")));
  EXPECT_EQ(client.received(), withNul("frame 7"));

  for (const std::string &line : log.lines())
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(TelnetConsoleTest, ReadOnlyClientsWatchButTheirLinesAreNotRun)
{
  listen("full", "look");
  NetcatClient nc(port);
  ASSERT_TRUE(nc.started());
  auto ncStep = [&] {
    step();
    nc.poll();
  };
  // The search covers nc's whole output since its start, so a text to wait for must not occur
  // earlier; hence the doubled line end awaited after quit().
  auto ncHas = [&](const std::string &text) {
    return pumpUntil(ncStep, [&] { return nc.output().find(text) != std::string::npos; }, nc.outputFd());
  };
  ASSERT_TRUE(ncHas(kWelcome));
  nc.write("look\n");
  ASSERT_TRUE(ncHas("Connected.\r\n"));
  EXPECT_EQ(nc.output(), kWelcome + "\r\nConnected.\r\n");

  // A typed line only gets its line end back.
  nc.write("quit();\n");
  ASSERT_TRUE(ncHas("Connected.\r\n\r\n"));
  Con::printf("status line");
  ASSERT_TRUE(ncHas(withNul("status line")));
  EXPECT_EQ(nc.output(), kWelcome + "\r\nConnected.\r\n\r\n" + withNul("status line"));
  // The answer to the typed line has already arrived, so an empty list shows that the line was
  // dropped and is not merely still on its way.
  EXPECT_TRUE(posted.lines().empty());
}

TEST_F(TelnetConsoleTest, ThreeWrongPasswordsEndTheConnection)
{
  listen("full", "look");
  // The guesses also check how passwords compare: "Full" differs from "full" only in case and
  // "look2" merely begins with "look", yet both count as wrong.
  EXPECT_EQ(netcatUntilClosed("guess\nFull\nlook2\n"),
            kWelcome + kTryAgain + kTryAgain + kTooManyTries);

  // The socket client sees the same and then the close.
  LoopbackClient client(port);
  ASSERT_TRUE(receive(client, kWelcome));
  client.send("a\r\nb\r\nc\r\n");
  EXPECT_TRUE(pumpUntil(
      [&] {
        step();
        client.poll();
      },
      [&] { return client.peerClosed(); }, client.fd()));
  EXPECT_EQ(client.received(), kWelcome + kTryAgain + kTryAgain + kTooManyTries);
  EXPECT_TRUE(pumpUntil(step, [] { return TelConsole->getClientCount() == 0; }));
}

TEST_F(TelnetConsoleTest, EmptyPasswordsAdmitNobody)
{
  struct Case {
    const char *consolePassword;
    const char *listenPassword;
    const char *input;
    std::string output;
  };
  // Empty lines use up tries like other wrong ones. In the last row two of them bring two
  // refusals, and "full" still logs in on the third try.
  const Case cases[] = {
    // An empty line matches no empty password.
    {"", "", "\n\n\n", kWelcome + kTryAgain + kTryAgain + kTooManyTries},
    {"", "", "x\nfull\n\n", kWelcome + kTryAgain + kTryAgain + kTooManyTries},
    {"", "look", "\nlook\n", kWelcome + kTryAgain + "\r\nConnected.\r\n"},
    {"full", "", "\n\nfull\n", kWelcome + kTryAgain + kTryAgain + "\r\n% "},
  };
  for (const Case &c : cases) {
    TelConsole->setTelnetParameters(0, "", "", false);
    port = findFreeTcpPort();
    listen(c.consolePassword, c.listenPassword);
    NetcatClient nc(port);
    nc.write(c.input);
    // The rows that log in leave the connection open, so nc need not exit; reaching the expected
    // length ends the wait there.
    EXPECT_TRUE(pumpUntil(
        [&] {
          step();
          nc.poll();
        },
        [&] { return nc.output().size() >= c.output.size() || nc.exited(); }, nc.outputFd()))
        << c.input;
    EXPECT_EQ(nc.output(), c.output) << c.input;
  }
  EXPECT_TRUE(posted.lines().empty());
}

TEST_F(TelnetConsoleTest, LineEditingEchoAndLongLines)
{
  listen("full", "look", true);
  LoopbackClient client(port);
  ASSERT_TRUE(receive(client, kWelcome));
  client.send("full\n");
  ASSERT_TRUE(receive(client, "% "));

  // With remote echo each typed character comes back at once; backspace
  // rubs out the last one.
  client.clear();
  // The backspace is answered with backspace, blank, backspace, which wipes the b on a terminal;
  // the line kept is "ac".
  client.send("ab\bc");
  ASSERT_TRUE(receive(client, "ab\b \bc"));
  client.send("\n");
  ASSERT_TRUE(receive(client, "\r\n% "));
  ASSERT_EQ(posted.lines().size(), 1u);
  EXPECT_EQ(posted.lines()[0], "ac");

  // The line keeps its first 511 characters.
  client.clear();
  client.send(std::string(600, 'x') + "\n");
  // The wait is for two posted lines because "ac" was the first; of the 600 characters sent, the
  // last 89 are dropped.
  ASSERT_TRUE(pumpUntil(
      [&] {
        step();
        client.poll();
      },
      [&] { return posted.lines().size() == 2; }, client.fd()));
  EXPECT_EQ(posted.lines()[1], std::string(511, 'x'));
}

TEST_F(TelnetConsoleTest, TheSamePortKeepsThePasswords)
{
  listen("first", "look");
  // This call names the port already in use, so its passwords are not taken over: "first" still
  // logs in, and the prompt shows full access.
  TelConsole->setTelnetParameters(port, "second", "other", false);
  LoopbackClient client(port);
  ASSERT_TRUE(receive(client, kWelcome));
  client.send("first\n");
  ASSERT_TRUE(receive(client, "% "));
}
