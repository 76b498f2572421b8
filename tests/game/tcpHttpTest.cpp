// The script TCP and HTTP objects: line splitting and the response parser
// fed directly, then real connections to nc and to a Python web server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/demoGame.h"
#include "game/mainInternal.h"
#include "game/net/httpObject.h"
#include "game/net/tcpObject.h"
#include "gameTestEnv.h"
#include "platform/platformNet.h"
#include "support/childProcess.h"
#include "support/freePort.h"

namespace {

// Script callbacks of the objects named T, H, Srv and Conn append to $log.
const char *kCallbacks = R"(
  function logIt(%text) { $log = $log @ "[" @ %text @ "]"; }
  function T::onLine(%this, %line) { logIt("line " @ %line); }
  function T::onDisconnect(%this) { logIt("disconnect"); }
  function H::onLine(%this, %line) { logIt(%line); }
  function H::onDisconnect(%this) { logIt("disconnect"); }
  function H::onConnectFailed(%this) { logIt("failed"); }
  function Srv::onConnectRequest(%this, %address, %socket) {
    logIt("request");
    $conn = new TCPObject(Conn, %socket);
  }
  function Conn::onLine(%this, %line) { logIt("line " @ %line); %this.send("echo " @ %line @ "\n"); }
  function Conn::onDisconnect(%this) { logIt("disconnect"); }
)";

// The scripts write $log and this reads "log" without the sign; both spell the same console
// global. The text is copied into a std::string, so a comparison keeps its value even if a
// callback appends more afterwards.
std::string logText() { return Con::getVariable("log"); }

// Each test gets its own fixture object, so the socket layer starts and stops once per test. Tests
// that change script callbacks have to put them back themselves, because the console outlives the
// fixture.
class TcpHttpTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A failed ASSERT here makes the framework skip the test body but still run TearDown, so
    // TearDown has to cope with a set-up that stopped after this line.
    ASSERT_TRUE(Net::init());
    EngineMain::installEngineServices();
    Con::evaluate(kCallbacks);
    Con::setVariable("log", "");
  }
  void TearDown() override
  {
    // Deleting an object takes it out of the group, so the loop asks for the size again each time
    // and works from the back until none is left. It runs before Net::shutdown because these
    // objects hold sockets and let go of them when they are deleted.
    if (SimGroup *group = Sim::getTCPGroup())
      while (group->size())
        group->last()->deleteObject();
    Net::shutdown();
  }

  // The name is set before registration so that the object is registered under the namespace whose
  // callbacks the test expects, such as T::onLine for "T". The caller deletes the object; what a
  // failed test leaves in the TCP group goes in TearDown. EXPECT is used because ASSERT cannot
  // return from a function with a result.
  template <class T> T *make(const char *name)
  {
    T *object = new T;
    object->assignName(name);
    EXPECT_TRUE(object->registerObject());
    return object;
  }

  // Runs the socket layer and the game's event dispatch until the condition
  // holds; false when 60 s pass first (a loaded machine starts Python slowly).
  bool pumpUntil(const std::function<bool()> &done)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      // The socket layer goes first, since it posts what the sockets gave as events, and
      // processEvents then delivers them to the objects in the same round. The condition is tested
      // after both, so it sees the callbacks of this round.
      Net::process();
      game.processEvents();
      if (done())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One more look after the deadline counts a result that arrived in the last round. The
    // condition may do work of its own, such as reading a child's output, so this call can still
    // change the answer.
    return done();
  }
  bool logHas(const std::string &text)
  {
    // The log only grows while a test waits, so a tag that was logged earlier satisfies this at
    // once. A test that waits for the same tag a second time has to clear $log first.
    return pumpUntil([&] { return logText().find(text) != std::string::npos; });
  }

  // Members are built in the order they are declared and destroyed in reverse, so the managers
  // exist before the game and outlive it.
  StandInManagers managers;
  DemoGame game;
};

// Hands the bytes to onReceive the way the socket layer would, offering again whatever the object
// did not take. An empty string makes no call at all. The assertions leave only this helper, so
// the calling test goes on after a failure.
void feed(TCPObject *object, const std::string &bytes)
{
  const U8 *at = reinterpret_cast<const U8 *>(bytes.data());
  U32 left = U32(bytes.size());
  while (left) {
    const U32 taken = object->onReceive(at, left);
    // A call that takes nothing would make the loop run for ever, and one that claims more than it
    // was offered would wrap the unsigned remainder round to a huge count.
    ASSERT_GT(taken, 0u);
    ASSERT_LE(taken, left);
    at += taken;
    left -= taken;
  }
}

TEST_F(TcpHttpTest, ReceivedBytesBecomeLines)
{
  struct Case {
    // Each string is a separate arrival, so a line cut between two strings tests what the object
    // holds back between calls.
    std::vector<std::string> receives;
    bool disconnect;
    const char *log;
  };
  // "ab" then "c\n" has to give one line, so the first part is held until the line end comes. A
  // zero byte also ends a line, and that text is built with its length of 8 because a plain
  // literal would stop at the zero. A held rest without a line end is delivered by onDisconnect,
  // before the disconnect callback.
  const Case cases[] = {
      {{"a\r\nb\n"}, false, "[line a][line b]"},
      {{"ab", "c\n"}, false, "[line abc]"},
      {{"x\r\n\r\ny"}, true, "[line x][line ][line y][disconnect]"},
      {{std::string("one\0two\n", 8)}, false, "[line one][line two]"},
      {{"\r\n", "\n"}, false, "[line ][line ]"},
      {{"held"}, true, "[line held][disconnect]"},
  };
  for (const Case &c : cases) {
    TCPObject *object = make<TCPObject>("T");
    Con::setVariable("log", "");
    for (const std::string &bytes : c.receives)
      feed(object, bytes);
    if (c.disconnect)
      object->onDisconnect();
    EXPECT_EQ(logText(), c.log) << c.receives[0];
    object->deleteObject();
  }
}

TEST_F(TcpHttpTest, ALineWithoutEndPastTheCapClosesTheConnection)
{
  TCPObject *object = make<TCPObject>("T");
  feed(object, "fine\n");
  // Two parts make 60000 bytes, still under the cap of 65536, so nothing is logged. The third
  // brings the held text to 90000 and closes the connection, without delivering any of it as a
  // line.
  const std::string part(30000, 'x');
  feed(object, part);
  feed(object, part);
  EXPECT_EQ(logText(), "[line fine]");
  LineCapture lines;
  // Even while it closes, onReceive has to report bytes as taken, or the helper's check for
  // progress fails.
  feed(object, part);
  EXPECT_EQ(logText(), "[line fine][disconnect]");
  EXPECT_TRUE(lines.mentions("a line of more than 65536 bytes"));
  // What follows starts a new line.
  feed(object, "next\n");
  EXPECT_EQ(logText(), "[line fine][disconnect][line next]");
  object->deleteObject();
}

TEST_F(TcpHttpTest, CreationTakesAtMostOneSocketAndNamedObjectsGetTheirNamespace)
{
  EXPECT_EQ(std::string(Con::evaluate("$a = new TCPObject(Two, 5, 6); return isObject($a);")), "0");
  // A socket number the net layer did not accept for a listener is refused:
  // deleting the object would close whatever the number names (here the
  // standard output, or the game's own UDP socket).
  {
    LineCapture lines;
    // F_GETFD gives the descriptor's flags, or -1 once it is closed, so an unchanged value after
    // the refusals shows that nothing closed the standard output.
    const int flags = fcntl(1, F_GETFD);
    EXPECT_EQ(std::string(Con::evaluate("$a = new TCPObject(One, 1); return isObject($a);")), "0");
    EXPECT_EQ(std::string(Con::evaluate("$a = new TCPObject(One, 500077); return isObject($a);")), "0");
    // A refused number must not stay in the lookup by socket either, or later events for it would
    // reach an object that was never registered.
    EXPECT_EQ(TCPObject::find(1), nullptr);
    EXPECT_EQ(fcntl(1, F_GETFD), flags) << "descriptor 1 is still open";
    EXPECT_EQ(lines.containing("is no connection accepted by a listening object").size(), 2u);
  }

  // An accepted connection is taken once.
  TCPObject *server = make<TCPObject>("Srv");
  server->listen(0);
  const U16 port = boundPort(server->getSocket());
  ASSERT_NE(port, 0);
  ChildOptions options;
  // The pipe lets the test write to nc. While it stays open nc sees no end of input, at which -N
  // would make it shut down its side of the connection.
  options.pipeInput = true;
  ChildProcess nc({"nc", "-N", "127.0.0.1", std::to_string(port)}, options);
  ASSERT_TRUE(logHas("[request]"));
  TCPObject *one = nullptr;
  // The test did not make this object: the script's onConnectRequest did, with the accepted socket
  // number, and it is found by the name it was given there.
  ASSERT_TRUE(Sim::findObject("Conn", one));
  const S32 socket = one->getSocket();
  ASSERT_GE(socket, 0);
  // Two objects on one number would each close it, so the second is refused and the lookup still
  // has to lead to the first.
  const std::string again = "$a = new TCPObject(One, " + std::to_string(socket) + "); return isObject($a);";
  EXPECT_EQ(std::string(Con::evaluate(again.c_str())), "0") << "a second object for the same connection";
  EXPECT_EQ(TCPObject::find(socket), one);
  EXPECT_EQ(one->getGroup(), Sim::getTCPGroup());
  // disconnect twice: the socket is let go once, the object then has none.
  Con::evaluate("Conn.disconnect(); Conn.disconnect();");
  EXPECT_EQ(TCPObject::find(socket), nullptr);
  EXPECT_EQ(one->getSocket(), -1);
  one->deleteObject();
  server->deleteObject();
  Con::setVariable("log", "");

  // The short callbacks log which namespace answered and make no TCPObject, so the made-up socket
  // numbers 9 and 10 below are passed through as text and belong to no connection.
  Con::evaluate("function Srv::onConnectRequest(%this, %a, %s) { logIt(\"srv \" @ %s); }"
                "function TCPObject::onConnectRequest(%this, %a, %s) { logIt(\"class \" @ %s); }");
  TCPObject *named = make<TCPObject>("Srv");
  // Without a name the object has only its class to look in, so its callback is
  // TCPObject::onConnectRequest, while the one named Srv gets its own.
  TCPObject *plain = new TCPObject;
  ASSERT_TRUE(plain->registerObject());
  NetAddress peer = {};
  named->onConnectRequest(&peer, 9);
  plain->onConnectRequest(&peer, 10);
  EXPECT_EQ(logText(), "[srv 9][class 10]");
  plain->deleteObject();
  named->deleteObject();
  Con::evaluate(kCallbacks);
}

TEST_F(TcpHttpTest, LinesBothWaysWithNcAndALongLineDropsOnlyThatConnection)
{
  TCPObject *server = make<TCPObject>("Srv");
  // Port 0: the system picks one no other run holds.
  server->listen(0);
  ASSERT_GE(server->getSocket(), 0);
  const U16 port = boundPort(server->getSocket());
  ASSERT_NE(port, 0);

  ChildOptions options;
  options.pipeInput = true;
  ChildProcess nc({"nc", "-N", "127.0.0.1", std::to_string(port)}, options);
  ASSERT_TRUE(nc.started());
  ASSERT_TRUE(logHas("[request]"));
  nc.write("hello\r\nworld\n");
  ASSERT_TRUE(logHas("[line hello][line world]"));
  std::string out;
  // nc's output comes in pieces, so it is gathered over many rounds until the last echo is there.
  // Comparing the whole text afterwards proves the order of the replies and that the "\r" of the
  // first line was not echoed.
  ASSERT_TRUE(pumpUntil([&] {
    nc.readAvailable(out);
    return out.find("echo world\n") != std::string::npos;
  }));
  EXPECT_EQ(out, "echo hello\necho world\n");

  // A megabyte without a line end: that connection is closed.
  LineCapture lines;
  // The write needs its own thread: a megabyte can fill the pipe and block until nc passes it on,
  // and nc can pass it on only while this thread keeps pumping the server's side.
  std::thread writer([&] { nc.write(std::string(1 << 20, 'z')); });
  ASSERT_TRUE(logHas("[disconnect]"));
  writer.join();
  EXPECT_TRUE(lines.mentions("a line of more than 65536 bytes"));
  TCPObject *conn = nullptr;
  ASSERT_TRUE(Sim::findObject("Conn", conn));
  // Closing the connection does not delete the script object: it can still be found by name, now
  // without a socket. It is deleted below so that the next accepted Conn is the only object of
  // that name.
  EXPECT_EQ(conn->getSocket(), -1);
  EXPECT_EQ(conn->getState(), TCPObject::Disconnected);
  conn->deleteObject();

  // The listener goes on: the next peer is served. The closed connection's
  // bytes still queued were posted before these, and none is delivered.
  Con::setVariable("log", "");
  ChildProcess second({"nc", "-N", "127.0.0.1", std::to_string(port)}, options);
  ASSERT_TRUE(logHas("[request]"));
  second.write("again\n");
  EXPECT_TRUE(logHas("[line again]"));
  // The capture began before the megabyte was sent and is still running, so this covers the late
  // bytes of the closed connection as well as the whole exchange with the second peer.
  EXPECT_FALSE(lines.mentions("Got bad connected receive event"));
}

// ---- HTTP ----------------------------------------------------------------------------------

struct Request {
  const char *path;
  const char *query; // null: none
  // The target is what has to stand in the request line, with the path and the query escaped and
  // joined.
  const char *target;
};

TEST_F(TcpHttpTest, RequestsEscapeThePathAndEachQueryValue)
{
  HTTPObject *http = make<HTTPObject>("H");
  // Bytes that need it become "%" and two capital hex digits, so "+" gives %2B. In a query "=" and
  // "&" stay, as they separate names and values, while names are escaped like values: "k y" gives
  // k%20y. In "%c+" the "%" is followed by only one hex digit, so it starts no escape and gives
  // %25c%2B.
  const Request cases[] = {
      {"/a b", "x=1&y=2", "/a%20b?x=1&y=2"},
      {"/p", "", "/p?"},
      {"/p", nullptr, "/p"},
      {"/-_~+\xE9", nullptr, "/%2D%5F%7E%2B%E9"},
      {"/q", "name=a&b%c+d=e", "/q?name=a&b%25c%2Bd=e"},
      {"/q", "k y=v\"#=&=x&flag", "/q?k%20y=v%22%23=&=x&flag"},
      // An escape already made passes as given; a "%" that starts none is escaped.
      {"/q", "v=a%26b&w=%2f%zz%4", "/q?v=a%26b&w=%2f%25zz%254"},
      {"/q", "t=a\tb\x01" "c", "/q?t=a%09b%01c"},
  };
  for (const Request &c : cases) {
    // An empty query and no query differ: "/p" with an empty one is sent as "/p?". The flag
    // carries that difference, because the null of the table is passed on as an empty string. No
    // events are pumped, so the test looks at the request text alone.
    http->get("127.0.0.1:1", c.path, c.query ? c.query : "", c.query != nullptr);
    EXPECT_EQ(http->buildRequest(), std::string("GET ") + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") << c.path;
  }
  // The body "a=1&b=x&y" has 9 bytes, which Content-Length has to match exactly. The port is left
  // out of the Host line.
  http->post("example.org:80", "/form", "", "a=1&b=x&y");
  EXPECT_EQ(http->buildRequest(), "POST /form HTTP/1.1\r\nHost: example.org\r\n"
                                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 9\r\n\r\n"
                                  "a=1&b=x&y");
  http->post("example.org:80", "/form", "", "a=1&b=x%26y");
  // The blank line that ends the headers is 4 bytes long, so skipping them leaves the body alone.
  // The %26 in it must not become %2526.
  EXPECT_EQ(http->buildRequest().substr(http->buildRequest().find("\r\n\r\n") + 4), "a=1&b=x%26y");

  // Too long for the request, or a host that would end the header line.
  http->get("h:1", ("/" + std::string(9000, 'a')).c_str(), "", false);
  // An empty text is how buildRequest reports a request it refuses, here for a path of 9001
  // characters.
  EXPECT_EQ(http->buildRequest(), "");
  http->get("h\r\nX: 1:1", "/", "", false);
  EXPECT_EQ(http->buildRequest(), "");
  http->deleteObject();
}

TEST_F(TcpHttpTest, ResponsesReachOnLineWithoutHeadersOrChunkFraming)
{
  struct Case {
    const char *what;
    std::vector<std::string> receives;
    const char *log;
  };
  const std::string head = "HTTP/1.1 200 OK\r\nServer: x\r\n";
  // Chunk sizes are hex and count line ends too: 1a is 26, for 25 letters and a "\n". In the first
  // chunked case "ab\nc" gives the line ab and holds c, which the "d\n" of the next chunk
  // completes to cd. With two blanks before "chunked" the header is not recognised, so the size 3
  // comes out as a line.
  const Case cases[] = {
      {"plain", {head + "\r\nline1\nlast"}, "[line1][last][disconnect]"},
      {"chunks 4 and 2", {head + "transfer-encoding: chunked\r\n\r\n4\r\nab\nc\r\n2\r\nd\n\r\n0\r\n\r\n"},
       "[ab][cd][disconnect]"},
      {"a line across chunks", {head + "Transfer-Encoding: CHUNKED\r\n\r\n2\r\nhe\r\n", "3\r\nllo\r\n0\r\n"},
       "[hello][disconnect]"},
      {"extension and trailer", {head + "transfer-encoding: chunked\r\n\r\n1a;ext=1\r\n" + std::string(25, 'k') +
                                 "\n\r\n0\r\nafter\n"},
       "[kkkkkkkkkkkkkkkkkkkkkkkkk][disconnect]"},
      {"header with extra blanks", {head + "transfer-encoding:  chunked\r\n\r\n3\r\nab\n"}, "[3][ab][disconnect]"},
      {"split everywhere", {"HTTP/1.1 4", "04 Not Found\r", "\ntransfer-encoding: chunked\r\n", "\r\n5", "\r\nno", "pe\n\r",
                            "\n0\r\n\r\n"},
       "[nope][disconnect]"},
  };
  for (const Case &c : cases) {
    HTTPObject *http = make<HTTPObject>("H");
    Con::setVariable("log", "");
    // The events are called by hand in the order a real connection gives them: connected, bytes,
    // disconnected. Each case uses a new object, so no parser state is carried over, and the log
    // must hold exactly one disconnect.
    http->onConnected();
    for (const std::string &bytes : c.receives)
      feed(http, bytes);
    http->onDisconnect();
    EXPECT_EQ(logText(), c.log) << c.what;
    http->deleteObject();
  }
}

TEST_F(TcpHttpTest, GetPostAndNotFoundAgainstAPythonWebServer)
{
  // The process id keeps two test runs in the same directory from sharing a folder. The old folder
  // is removed first, in case an earlier run with that id left one.
  const std::string folder = "httpRoot" + std::to_string(getpid());
  std::system(("rm -rf " + folder + " && mkdir -p " + folder + " && printf 'first\\nsecond\\n' > " + folder +
               "/doc.txt").c_str());
  ChildOptions options;
  // Only the standard output is read for the port line, so anything the server prints to its error
  // stream must not be mixed in.
  options.mergeStderr = false;
  // With exec Python takes the place of the shell, so the child process the test holds is the
  // server itself and no shell stands in between.
  ChildProcess server({"sh", "-c", "cd " + folder + " && exec python3 " KV_TEST_DATA_DIR "/httpTestServer.py"},
                      options);
  std::string out;
  ASSERT_TRUE(pumpUntil([&] {
    server.readAvailable(out);
    return out.find('\n') != std::string::npos;
  }));
  ASSERT_EQ(out.rfind("PORT ", 0), 0u) << out;
  // Waiting for the line end above makes sure the number is complete. For "PORT 8123\n" the line
  // end is at 9, so 9 - 5 gives the 4 digits that start at 5.
  const std::string host = "127.0.0.1:" + out.substr(5, out.find('\n') - 5);

  struct Case {
    const char *script;
    const char *log;
  };
  const Case cases[] = {
      {"H.get(\"%h\", \"/doc.txt\");", "[first][second][disconnect]"},
      {"H.get(\"%h\", \"/echo\", \"q=a&b=x+y%z\");", "[/echo?q=a&b=x%2By%25z][disconnect]"},
      {"H.post(\"%h\", \"/form\", \"\", \"who=A&B&note=50%\");", "[POST /form][who=A&B&note=50%25][disconnect]"},
      {"H.get(\"%h\", \"/chunked\");", "[ab][cd][last][disconnect]"},
  };
  for (const Case &c : cases) {
    std::string script = c.script;
    // Only the first "%h" is the placeholder and its 2 characters are replaced by the address. A
    // "%z" or "50%" further on has to reach the object unchanged, since its escaping is part of
    // the case.
    script.replace(script.find("%h"), 2, host);
    HTTPObject *http = make<HTTPObject>("H");
    Con::setVariable("log", "");
    Con::evaluate(script.c_str());
    // The disconnect is the last thing logged, so once it is there the log is complete and can be
    // compared as a whole.
    EXPECT_TRUE(logHas("[disconnect]")) << script;
    EXPECT_EQ(logText(), c.log) << script;
    http->deleteObject();
  }

  // A missing document: its error page is the body.
  HTTPObject *http = make<HTTPObject>("H");
  Con::setVariable("log", "");
  std::string script = "H.get(\"" + host + "\", \"/missing.txt\");";
  Con::evaluate(script.c_str());
  ASSERT_TRUE(logHas("[disconnect]"));
  // Only the status number is looked for, since the wording of the error page belongs to the
  // Python server.
  EXPECT_NE(logText().find("404"), std::string::npos) << logText();
  http->deleteObject();
  std::system(("rm -rf " + folder).c_str());
}

} // namespace
