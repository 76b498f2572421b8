// Console output and variables. This is the least the platform layer needs
// before the script console proper is built: lines go to the consumers and to
// standard output, variables live in one table.
#include "console/console.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {
bool gActive = false;
// The list is built on first use, so a consumer can be added even from another unit's static
// initialiser. The variable table below works the same way.
std::vector<ConsumerCallback> &consumers()
{
  static std::vector<ConsumerCallback> list;
  return list;
}
std::map<std::string, std::string> &variables()
{
  static std::map<std::string, std::string> table;
  return table;
}
// Gives every spelling of a name one key by adding a missing "$" and lowering the case: "Pref",
// "$pref" and "$PREF" all become "$pref". The name must not be null, as its first character is
// read at once.
std::string variableKey(const char *name)
{
  std::string key = name[0] == '$' ? name : std::string("$") + name;
  for (char &c : key)
    c = static_cast<char>(dTolower(c));
  return key;
}
} // namespace

namespace Con {

void init() { gActive = true; }
void shutdown() { gActive = false; }
bool isActive() { return gActive; }

// Formats into a fixed 4096 bytes, terminator included. Standard output is only the fallback while
// no consumer is registered; the entry type is not passed on.
void printLine(const char *format, va_list args, ConsoleLogEntry::Level level, ConsoleLogEntry::Type)
{
  char buffer[4096];
  dVsprintf(buffer, sizeof(buffer), format, args);
  if (consumers().empty()) {
    std::fputs(buffer, stdout);
    std::fputc('\n', stdout);
  }
  // A callback must not add or remove consumers, since changing the vector would invalidate this
  // loop's iterators.
  for (ConsumerCallback cb : consumers())
    cb(level, buffer);
}

// Expands to several statements and expects a parameter called format, so it has to be the whole
// body of a variadic function.
#define KV_CON_LINE(level, type)          \
  va_list args;                           \
  va_start(args, format);                 \
  printLine(format, args, level, type);   \
  va_end(args)

void printf(const char *format, ...) { KV_CON_LINE(ConsoleLogEntry::Normal, ConsoleLogEntry::General); }
void warnf(const char *format, ...) { KV_CON_LINE(ConsoleLogEntry::Warning, ConsoleLogEntry::General); }
void errorf(const char *format, ...) { KV_CON_LINE(ConsoleLogEntry::Error, ConsoleLogEntry::General); }
void warnfWithType(ConsoleLogEntry::Type type, const char *format, ...) { KV_CON_LINE(ConsoleLogEntry::Warning, type); }
void errorfWithType(ConsoleLogEntry::Type type, const char *format, ...) { KV_CON_LINE(ConsoleLogEntry::Error, type); }
#undef KV_CON_LINE

void addConsumer(ConsumerCallback cb) { consumers().push_back(cb); }

void removeConsumer(ConsumerCallback cb)
{
  // Removes the first match only, so a callback added twice needs two removals. The return right
  // after erase matters because the iterator is no longer valid.
  for (auto it = consumers().begin(); it != consumers().end(); ++it) {
    if (*it == cb) {
      consumers().erase(it);
      return;
    }
  }
}

// Works in place: out never gets ahead of in, so no unread byte is overwritten.
void stripColorCodes(char *text)
{
  // Colour codes are the control bytes 1 to 17 other than backspace, tab,
  // line feed and carriage return.
  char *out = text;
  for (char *in = text; *in; ++in) {
    unsigned char c = static_cast<unsigned char>(*in);
    bool colour = c >= 1 && c <= 17 && c != 8 && c != 9 && c != 10 && c != 13;
    if (!colour)
      *out++ = *in;
  }
  *out = 0;
}

// A null value is stored as empty text, which the typed getters below treat like an unset
// variable.
void setVariable(const char *name, const char *value) { variables()[variableKey(name)] = value ? value : ""; }
void setBoolVariable(const char *name, bool value) { setVariable(name, value ? "1" : "0"); }
void setIntVariable(const char *name, S32 value) { setVariable(name, formatTempString("%d", value)); }
// "%g" keeps six significant digits, so 1234567 is stored as "1.23457e+06" and does not read back
// exactly.
void setFloatVariable(const char *name, F32 value) { setVariable(name, formatTempString("%g", value)); }

// Never returns null: an unknown name gives "". Otherwise the pointer leads into the table's own
// string, so copy the text before setting that variable again.
const char *getVariable(const char *name)
{
  auto it = variables().find(variableKey(name));
  return it == variables().end() ? "" : it->second.c_str();
}

// The default applies when the variable is unset or empty; any other text is converted, as in the
// two getters that follow.
bool getBoolVariable(const char *name, bool def)
{
  const char *v = getVariable(name);
  return *v ? dAtob(v) : def;
}
S32 getIntVariable(const char *name, S32 def)
{
  const char *v = getVariable(name);
  return *v ? dAtoi(v) : def;
}
F32 getFloatVariable(const char *name, F32 def)
{
  const char *v = getVariable(name);
  return *v ? dAtof(v) : def;
}

// Offers no completion: the line stays untouched and the cursor stays where it was.
S32 tabComplete(char *, S32 cursorPos, S32, bool) { return cursorPos; }

} // namespace Con
