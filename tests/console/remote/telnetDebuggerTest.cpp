// The script debugger against real clients over 127.0.0.1. The test runs the
// main loop's part: it polls the debugger and runs the scripts; a break then
// holds it in the debugger's own loop, which reads the commands the client
// has already sent. A watchdog cuts the connection should a break not end.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "console/core/console.h"
#include "console/remote/telnetDebugger.h"
#include "consoleTestUtil.h"
#include "platform/platformNet.h"
#include "remoteTestSupport.h"

namespace {

const char *const kFile = "dbg/steps.cs";
const char *const kScript = "// Script under the debugger.\n"  // 1
                            "function inner(%x)\n"              // 2
                            "{\n"                               // 3
                            "  %y = %x * 2;\n"                  // 4
                            "  return %y + 1;\n"                // 5
                            "}\n"                               // 6
                            "// a comment line\n"               // 7
                            "function outer(%a)\n"              // 8
                            "{\n"                               // 9
                            "  %r = inner(%a + 1);\n"           // 10
                            "  return %r;\n"                    // 11
                            "}\n";                              // 12

class TelnetDebuggerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Con::setVariable("Pref::Net::BindAddress", "");
    TelnetDebugger::create();
    Con::evaluate(kScript, false, kFile);
    port = findFreeTcpPort();
    TelDebugger->setDebugParameters(port, "pw", false);
    ASSERT_TRUE(TelDebugger->isListening());
  }
  void TearDown() override { TelnetDebugger::destroy(); }

  static void step()
  {
    TelDebugger->process();
    Net::process();
  }

  // Polls until the client has the text or the connection is gone.
  bool receive(LoopbackClient &client, const std::string &text)
  {
    pumpUntil(
        [&] {
          step();
          client.poll();
        },
        [&] { return client.received().find(text) != std::string::npos || client.peerClosed(); }, client.fd());
    return client.received().find(text) != std::string::npos;
  }

  void login(LoopbackClient &client)
  {
    ASSERT_TRUE(client.connected());
    client.send("pw\n");
    ASSERT_TRUE(receive(client, "PASS Connected.\r\n"));
    client.clear();
  }

  // Sends the commands, polls until the debugger holds that many
  // breakpoints.
  void setBreakpoints(LoopbackClient &client, const std::string &commands, U32 count)
  {
    client.send(commands);
    ASSERT_TRUE(pumpUntil(step, [&] { return TelDebugger->getBreakpointCount() == count; }));
  }

  // Runs the script text while a thread of the client answers the n-th
  // "BREAK" line with the n-th text of answers; the whole conversation once
  // as many "RUNNING" lines as answers have come (or ten seconds passed,
  // when the thread cuts the connection so that no break can hang the test).
  std::string runWithAnswers(LoopbackClient &client, std::vector<std::string> answers, const char *script)
  {
    std::atomic<bool> finished{false};
    std::thread responder([&] {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      size_t answered = 0, scanned = 0;
      while (std::chrono::steady_clock::now() < deadline) {
        client.poll();
        const std::string &text = client.received();
        for (size_t end; (end = text.find("\r\n", scanned)) != std::string::npos; scanned = end + 2)
          if (text.compare(scanned, 5, "BREAK") == 0 && answered < answers.size())
            client.send(answers[answered++]);
        if (finished && runningCount(text) >= answers.size())
          return;
        pollfd p{client.fd(), POLLIN, 0};
        ::poll(&p, 1, 1);
      }
      client.shutdown();
    });
    Con::evaluate(script);
    finished = true;
    responder.join();
    return client.received();
  }

  static size_t runningCount(const std::string &text)
  {
    size_t found = 0;
    for (size_t at = 0; (at = text.find("RUNNING\r\n", at)) != std::string::npos; ++at)
      found++;
    return found;
  }

  U16 port = 0;
  ConsoleStateGuard guard;
};

} // namespace

TEST_F(TelnetDebuggerTest, LogsInWithThePasswordOnly)
{
  LineCapture log;
  LoopbackClient client(port);
  ASSERT_TRUE(pumpUntil(step, [] { return TelDebugger->getState() == TelnetDebugger::PasswordTry; }));
  EXPECT_TRUE(log.contains("Debugger connection from 127.0.0.1"));

  // No console output before the password.
  Con::printf("before");
  login(client);
  EXPECT_TRUE(TelDebugger->isConnected());
  EXPECT_STREQ(Con::evaluate("return dbgIsConnected();"), "1");
  Con::printf("after %d", 2);
  ASSERT_TRUE(receive(client, "COUT after 2\r\n"));
  EXPECT_EQ(client.received().find("before"), std::string::npos);

  // A second client is turned away at once.
  LoopbackClient second(port);
  EXPECT_FALSE(receive(second, "PASS"));
  EXPECT_TRUE(second.peerClosed());

  Con::evaluate("dbgDisconnect();");
  EXPECT_EQ(TelDebugger->getState(), TelnetDebugger::NotConnected);
  EXPECT_FALSE(receive(client, "never"));
  EXPECT_TRUE(client.peerClosed());
}

TEST_F(TelnetDebuggerTest, WrongAndEmptyPasswordsEndTheConnection)
{
  struct Case {
    const char *password;
    const char *sent;
  };
  const Case cases[] = {{"pw", "PW\n"}, {"pw", "pw2\n"}, {"", "x\n"}, {"", "\n\r\n \n"}};
  for (const Case &c : cases) {
    TelDebugger->setDebugParameters(port, c.password, false);
    LoopbackClient client(port);
    client.send(c.sent);
    EXPECT_TRUE(receive(client, "PASS WrongPassword.\r\n")) << c.sent;
    EXPECT_TRUE(pumpUntil(
        [&] {
          step();
          client.poll();
        },
        [&] { return client.peerClosed(); }, client.fd()));
    EXPECT_EQ(TelDebugger->getState(), TelnetDebugger::NotConnected);
  }
  EXPECT_EQ(listeningAddress(port), "127.0.0.1");
}

TEST_F(TelnetDebuggerTest, BreakpointStopsWithTheCallStackEvaluatesAndContinues)
{
  LoopbackClient client(port);
  login(client);
  setBreakpoints(client, "BRKSET dbg/steps.cs 4 0 0 true\n", 1);
  EXPECT_EQ(client.received(), "");

  std::string replies = runWithAnswers(client,
                                       {"EVAL a 0 %x * 10\n"
                                        "EVAL b 1 %a\n"
                                        "EVAL c 5 %a SPC %r\n"
                                        "EVAL d 0 \"\"\n"
                                        "CONTINUE\n"},
                                       "$dbgResult = outer(4);");
  EXPECT_EQ(replies, "BREAK dbg/steps.cs 4 inner dbg/steps.cs 10 outer\r\n"
                     "EVALOUT a 50\r\n"
                     "EVALOUT b 4\r\n"
                     "EVALOUT c 4 \r\n"
                     "EVALOUT d \"\"\r\n"
                     "RUNNING\r\n");
  EXPECT_STREQ(Con::getVariable("$dbgResult"), "11");
  EXPECT_FALSE(TelDebugger->isPaused());
}

// Stopped after a call wrote its local by slot, the debugger reads the held
// parameter and local by name and writes the local, which the slot reads next.
TEST_F(TelnetDebuggerTest, EvaluatesAndSetsTheLocalsACallHolds)
{
  LoopbackClient client(port);
  login(client);
  setBreakpoints(client, "BRKSET dbg/steps.cs 5 0 0 true\n", 1);
  std::string replies = runWithAnswers(client,
                                       {"EVAL a 0 %y SPC %x\n"
                                        "EVAL b 0 %y = 100\n"
                                        "EVAL c 1 %a\n"
                                        "CONTINUE\n"},
                                       "$dbgResult = outer(4);");
  EXPECT_EQ(replies, "BREAK dbg/steps.cs 5 inner dbg/steps.cs 10 outer\r\n"
                     "EVALOUT a 10 5\r\n"
                     "EVALOUT b 100\r\n"
                     "EVALOUT c 4\r\n"
                     "RUNNING\r\n");
  EXPECT_STREQ(Con::getVariable("$dbgResult"), "101");
}

// A frame's array elements made by index are seen and set by expressions in
// that frame, by their plain names and by index.
TEST_F(TelnetDebuggerTest, EvaluatesTheArrayElementsOfAFrame)
{
  Con::evaluate("function denseFill(%n)\n"        // 1
                "{\n"                             // 2
                "  for (%i = 0; %i < %n; %i++)\n" // 3
                "    %v[%i] = %i * 7;\n"          // 4
                "  return %v[%n - 1];\n"          // 5
                "}\n",
                false, "dbg/dense.cs");
  LoopbackClient client(port);
  login(client);
  setBreakpoints(client, "BRKSET dbg/dense.cs 5 0 0 true\n", 1);
  std::string replies = runWithAnswers(client,
                                       {"EVAL a 0 %v12 SPC %V[13] SPC %v1[4] SPC \"[\" @ %v[20] @ \"]\"\n"
                                        "EVAL b 0 %v19 = \"set\"\n"
                                        "CONTINUE\n"},
                                       "$dbgDense = denseFill(20);");
  EXPECT_EQ(replies, "BREAK dbg/dense.cs 5 denseFill\r\n"
                     "EVALOUT a 84 91 98 []\r\n"
                     "EVALOUT b set\r\n"
                     "RUNNING\r\n");
  EXPECT_STREQ(Con::getVariable("$dbgDense"), "set");
}

TEST_F(TelnetDebuggerTest, NetcatSessionBreaksEvaluatesAndContinues)
{
  NetcatClient nc(port);
  ASSERT_TRUE(nc.started());
  auto ncStep = [&] {
    step();
    nc.poll();
  };
  nc.write("pw\nBRKSET dbg/steps.cs 10 0 0 %a == 2\n");
  ASSERT_TRUE(pumpUntil(ncStep, [] { return TelDebugger->getBreakpointCount() == 1; }, nc.outputFd()));

  // The condition holds only for the second call.
  nc.write("EVAL t 0 %a * 100\nCONTINUE\n");
  {
    Watchdog watchdog(10, [&] { nc.kill(); });
    Con::evaluate("$first = outer(1); $second = outer(2);");
  }
  ASSERT_TRUE(pumpUntil([&] { nc.poll(); }, [&] { return nc.output().find("RUNNING\r\n") != std::string::npos; },
                        nc.outputFd()));
  EXPECT_EQ(nc.output(), "PASS Connected.\r\nBREAK dbg/steps.cs 10 outer\r\nEVALOUT t 200\r\nRUNNING\r\n");
  EXPECT_STREQ(Con::getVariable("$first"), "5");
  EXPECT_STREQ(Con::getVariable("$second"), "7");
}

TEST_F(TelnetDebuggerTest, StepInOutAndOver)
{
  LoopbackClient client(port);
  login(client);
  setBreakpoints(client, "BRKSET dbg/steps.cs 10 0 0 true\n", 1);

  EXPECT_EQ(runWithAnswers(client, {"STEPIN\n", "STEPOUT\n", "CONTINUE\n"}, "outer(1);"),
            "BREAK dbg/steps.cs 10 outer\r\nRUNNING\r\n"
            "BREAK dbg/steps.cs 4 inner dbg/steps.cs 10 outer\r\nRUNNING\r\n"
            "BREAK dbg/steps.cs 11 outer\r\nRUNNING\r\n");

  client.clear();
  EXPECT_EQ(runWithAnswers(client, {"STEPOVER\n", "CONTINUE\n"}, "outer(1);"),
            "BREAK dbg/steps.cs 10 outer\r\nRUNNING\r\n"
            "BREAK dbg/steps.cs 11 outer\r\nRUNNING\r\n");

  // BRKNEXT stops at the next statement run, with no breakpoint there.
  client.clear();
  client.send("BRKCLRALL\nBRKNEXT\nFILELIST\n");
  ASSERT_TRUE(receive(client, "FILELISTOUT"));
  ASSERT_TRUE(receive(client, "\r\n"));
  client.clear();
  EXPECT_EQ(runWithAnswers(client, {"CONTINUE\n"}, "inner(1);"), "BREAK dbg/steps.cs 4 inner\r\nRUNNING\r\n");
}

TEST_F(TelnetDebuggerTest, PassCountsAndBreakpointsClearedOnHit)
{
  LoopbackClient client(port);
  login(client);
  // Every third call with a positive argument breaks.
  setBreakpoints(client, "BRKSET dbg/steps.cs 4 0 3 %x > 0\n", 1);
  EXPECT_EQ(runWithAnswers(client, {"CONTINUE\n", "CONTINUE\n"}, "for ($i = -2; $i <= 6; $i++) inner($i);"),
            "BREAK dbg/steps.cs 4 inner\r\nRUNNING\r\nBREAK dbg/steps.cs 4 inner\r\nRUNNING\r\n");

  client.clear();
  setBreakpoints(client, "BRKCLRALL\nBRKSET dbg/steps.cs 5 1 0 true\n", 1);
  EXPECT_EQ(runWithAnswers(client, {"CONTINUE\n"}, "inner(1); inner(2);"),
            "BREAK dbg/steps.cs 5 inner\r\nRUNNING\r\n");
  EXPECT_EQ(TelDebugger->getBreakpointCount(), 0u);
}

TEST_F(TelnetDebuggerTest, BreakpointsMoveToTheNextStatementOrAreRefused)
{
  LoopbackClient client(port);
  login(client);
  client.send("BRKSET dbg/steps.cs 7 0 0 true\n");
  ASSERT_TRUE(receive(client, "\r\n"));
  EXPECT_EQ(client.received(), "BRKMOV dbg/steps.cs 7 10\r\n");

  struct Case {
    const char *command;
    const char *reply;
  };
  const Case cases[] = {
    {"BRKSET dbg/steps.cs 100 0 0 true\n", "BRKCLR dbg/steps.cs 100\r\n"},
    {"BRKSET dbg/steps.cs 9 0 0 true\n", "BRKCLR dbg/steps.cs 9\r\n"}, // moves onto the one at 10
    {"BREAKLIST dbg/steps.cs\n", "BREAKLISTOUT dbg/steps.cs 2 3 3 3 3\r\n"},
    {"BREAKLIST dbg/none.cs\n", "DBGERR No such file!\r\n"},
    {"BRKVARSET $x 1 true\n", "addVariableBreakpoint\r\n"},
    {"BRKVARCLR $x\n", "removeVariableBreakpoint\r\n"},
  };
  for (const Case &c : cases) {
    client.clear();
    client.send(c.command);
    ASSERT_TRUE(receive(client, "\r\n")) << c.command;
    EXPECT_EQ(client.received(), c.reply) << c.command;
  }
  EXPECT_EQ(TelDebugger->getBreakpointCount(), 1u);

  client.clear();
  client.send("FILELIST\n");
  ASSERT_TRUE(receive(client, "\r\n"));
  EXPECT_NE(client.received().find(" dbg/steps.cs"), std::string::npos) << client.received();
  EXPECT_EQ(client.received().rfind("FILELISTOUT ", 0), 0u) << client.received();
}

TEST_F(TelnetDebuggerTest, BreakpointsOfAFileLoadedLaterApplyWhenItLoads)
{
  // A file of its own each run: a loaded file's code stays loaded.
  static U32 run = 0;
  const std::string file = "dbg/later" + std::to_string(run++) + ".cs";
  LoopbackClient client(port);
  login(client);
  setBreakpoints(client, "BRKSET " + file + " 1 0 0 true\nBRKSET " + file + " 50 0 0 true\n", 2);
  Con::evaluate("// later\nfunction later()\n{\n  return 3;\n}\n", false, file.c_str());
  // The newest breakpoint is bound first.
  ASSERT_TRUE(receive(client, "BRKMOV " + file + " 1 4\r\n"));
  EXPECT_EQ(client.received(), "BRKCLR " + file + " 50\r\nBRKMOV " + file + " 1 4\r\n");
  EXPECT_EQ(TelDebugger->getBreakpointCount(), 1u);

  client.clear();
  EXPECT_EQ(runWithAnswers(client, {"CONTINUE\n"}, "later();"), "BREAK " + file + " 4 later\r\nRUNNING\r\n");
}

TEST_F(TelnetDebuggerTest, LinesThatDoNotParseAreRefused)
{
  LoopbackClient client(port);
  login(client);
  const std::string bad[] = {
    "FOO\n",
    "BRKSET dbg/steps.cs\n",
    "BRKSET dbg/steps.cs x 0 0 true\n",
    "BRKSET dbg/steps.cs 4 0 0\n",
    "BRKSET " + std::string(1500, 'f') + " 4 0 0 true\n",
    "BRKSET dbg/steps.cs 4 " + std::string(16, '0') + " 0 true\n",
    "BRKVARCLR $x $y\n",
    "BRKCLR dbg/steps.cs 4 5\n",
    "EVAL t\n",
    "EVAL t 1x 2\n",
    "EVAL t 99999999999 2\n",
    "EVAL " + std::string(300, 't') + " 0 1\n",
    "CEVAL\n",
    "CONTINUE now\n",
    " CONTINUE\n",
    "BRKCLRALL \n",
    "BREAKLIST\n",
  };
  for (const std::string &line : bad) {
    client.clear();
    client.send(line);
    ASSERT_TRUE(receive(client, "\r\n")) << line;
    EXPECT_EQ(client.received(), "DBGERR Invalid command!\r\n") << line;
  }
  EXPECT_EQ(TelDebugger->getBreakpointCount(), 0u);

  // A CEVAL line goes to the game's queue.
  PostedConsoleLines posted;
  client.send("CEVAL echo(1);\n");
  ASSERT_TRUE(pumpUntil(step, [&] { return posted.lines().size() == 1; }));
  EXPECT_EQ(posted.lines()[0], "echo(1);");

  // A line longer than the buffer ends the session.
  client.send(std::string(3000, 'x'));
  EXPECT_TRUE(pumpUntil(
      [&] {
        step();
        client.poll();
      },
      [&] { return client.peerClosed(); }, client.fd()));
  EXPECT_EQ(TelDebugger->getState(), TelnetDebugger::NotConnected);
}

TEST_F(TelnetDebuggerTest, WaitingForTheClientReturnsOnceItRuns)
{
  // The fixture's listener closes first: a client queued on it would be
  // dropped with it and never reach the waiting one.
  TelDebugger->setDebugParameters(0, "", false);
  std::atomic<bool> sent{false};
  std::atomic<bool> returned{false};
  std::thread clientThread([&] {
    // The listener opens inside setDebugParameters below, however late a
    // loaded machine gets to it; the client tries until it is served.
    while (!sent && !returned) {
      LoopbackClient client(port);
      if (!client.connected()) {
        std::this_thread::yield();
        continue;
      }
      client.send("pw\nCONTINUE\n");
      sent = true;
      pumpUntil([&] { client.poll(); }, [&] { return client.peerClosed(); }, client.fd());
    }
  });
  TelDebugger->setDebugParameters(port, "pw", true);
  returned = true;
  EXPECT_TRUE(TelDebugger->isConnected());
  TelDebugger->disconnect();
  clientThread.join();
}
