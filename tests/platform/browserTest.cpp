/*
 * Checks which addresses may be handed to the desktop's opener program and how that program is
 * started. The filter is tested by a table alone. The fixture supplies a temporary directory for
 * small opener files and resets the process-wide opener afterwards. Since the opener runs
 * detached, the last test has it report its arguments through a named pipe.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platformWindow.h"
#include "platformLinux/linuxBrowser.h"

namespace fs = std::filesystem;

TEST(Browser, OnlyHttpHttpsAndFileAddressesOpen)
{
  // The scheme is compared without regard to case and must stand at the very start, so a leading
  // space or dash is refused. Also refused are a single slash, nothing after the slashes, and
  // control characters such as newline or 0x7f.
  struct Case {
    const char *url;
    bool openable;
  } cases[] = {
      {"http://example.com", true},
      {"https://example.com/a?b=c&d=e", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"file:///usr/share/doc/readme.html", true},
      {"http://example.com/a b;$(touch x)'\"", true}, // one argument, no shell: harmless
      {"ftp://example.com", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.com", false},
      {"/etc/passwd", false},
      {"-http://example.com", false},
      {" http://example.com", false},
      {"http:/example.com", false},
      {"http://", false},
      {"", false},
      {nullptr, false},
      {"http://example.com/\nrm", false},
      {"http://example.com/\x7f", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(LinuxBrowser::isOpenableUrl(c.url), c.openable) << (c.url ? c.url : "(null)");
}

namespace {

struct Opener : ::testing::Test {
  std::string dir;
  void SetUp() override
  {
    std::string pattern = (fs::temp_directory_path() / "kvbrowser-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs a writable string, which then holds the
    // real path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override
  {
    // Drops the script as opener before its directory is deleted.
    LinuxBrowser::setOpener(nullptr);
    fs::remove_all(dir);
  }
  std::string file(const char *name, const std::string &content, mode_t mode) const
  {
    const std::string path = dir + "/" + name;
    // The temporary stream closes at the end of this statement. A script still open for writing
    // could not be executed.
    std::ofstream(path, std::ios::binary) << content;
    // Sets the exact mode, independent of the umask that applied when the file was created.
    chmod(path.c_str(), mode);
    return path;
  }
};

} // namespace

TEST_F(Opener, TheResultSaysWhetherTheOpenerStarted)
{
  EXPECT_TRUE(LinuxBrowser::startOpener("/bin/true", "http://example.com"));
  EXPECT_TRUE(LinuxBrowser::startOpener("true", "http://example.com")) << "found on PATH";
  EXPECT_FALSE(LinuxBrowser::startOpener((dir + "/missing").c_str(), "http://example.com"));
  const std::string plain = file("plain", "#!/bin/sh\n", 0644);
  EXPECT_FALSE(LinuxBrowser::startOpener(plain.c_str(), "http://example.com")) << "not executable";
  // Executable by its mode, but with no "#!" line or known binary format, so the failure shows up
  // only at the exec.
  const std::string garbage = file("garbage", std::string("\x01\x02\x03\x04junk", 8), 0755);
  EXPECT_FALSE(LinuxBrowser::startOpener(garbage.c_str(), "http://example.com")) << "the exec itself fails";
}

TEST_F(Opener, TheAddressIsTheOpenersOneArgument)
{
  const std::string fifo = dir + "/report";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string opener = file("opener", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" + fifo + "'\n", 0755);
  // The reading end is opened first, as the script's open for writing waits for a reader.
  // O_NONBLOCK keeps this open from waiting for a writer in turn.
  const int report = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(report, 0);

  const char *url = "https://example.com/a b;$(touch x)&c='d'";
  LinuxBrowser::setOpener(opener.c_str());
  EXPECT_TRUE(Platform::openWebBrowser(url));
  EXPECT_FALSE(Platform::openWebBrowser("ftp://example.com"));

  // The opener runs detached: wait (bounded) for what it reports.
  std::string got;
  while (got.find('\n') == std::string::npos) {
    pollfd p{report, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 10000), 0) << "the opener reported nothing";
    char buffer[256];
    // The report may come in pieces, so reading goes on up to the newline. A result of 0 means the
    // writer closed early, and EAGAIN just leads to another poll.
    const ssize_t n = read(report, buffer, sizeof(buffer));
    if (n > 0)
      got.append(buffer, size_t(n));
    else
      ASSERT_TRUE(n < 0 && errno == EAGAIN) << "the opener closed without a report";
  }
  close(report);
  EXPECT_EQ(got, std::string("1|") + url + "\n");
  // A shell in between would have run the "$(touch x)" in the address and left this file behind.
  EXPECT_FALSE(fs::exists("x"));
}
