// Alert boxes. Without a display (tests, CI, a server) the title and text go
// to stderr and the console and the default answer comes back at once.
#pragma once

namespace Platform {
void alertOk(const char *title, const char *message);
// True for OK.
bool alertOKCancel(const char *title, const char *message);
// True when Retry was chosen.
bool alertRetry(const char *title, const char *message);
// True for Yes.
bool alertYesNo(const char *title, const char *message);
} // namespace Platform
