// Opening an address in the desktop's web browser: the opener program
// (xdg-open) is started with the address as its one argument, no shell in
// between, and only http, https and file addresses are handed over.
#pragma once

namespace LinuxBrowser {

// "http://", "https://" or "file://" (the scheme in any case) followed by
// at least one character, and no control characters anywhere.
bool isOpenableUrl(const char *url);

// The program that opens addresses, looked up on PATH unless it holds a
// "/"; null restores "xdg-open". Lets tests start something harmless.
void setOpener(const char *program);

// Starts program with the address as its one argument, detached from this
// process (it is never waited for) and with standard input from /dev/null.
// True when the program was started.
bool startOpener(const char *program, const char *url);

} // namespace LinuxBrowser
