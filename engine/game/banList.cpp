/*
 * Bans sit in one vector that is searched linearly by id. Relative durations are turned into
 * absolute end times, so both ways of adding meet in addBanAbsolute, which keeps ids unique.
 * Expired bans have no timer: isBanned erases those it passes during a lookup, so an export can
 * still contain some. The script functions at the end only convert arguments and forward to the
 * process's list.
 */
#include "game/banList.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/escapeSequences.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(BanList);

namespace {

// Zero is tested first because it marks a permanent ban. The comparison is strict, so a ban still
// holds during its final second.
bool isPast(S32 time) { return time != 0 && U32(time) < Platform::getTime(); }

} // namespace

BanList *BanList::get()
{
  static BanList list;
  return &list;
}

void BanList::addBanAbsolute(S32 uniqueId, const char *address, S32 bannedUntil)
{
  // This comes before the search, so an end time already past neither adds an entry nor alters an
  // existing ban.
  if (isPast(bannedUntil))
    return;
  for (BanInfo &entry : mList) {
    if (entry.uniqueId == uniqueId) {
      // A repeated id only gets the new end time; the address stored first stays.
      entry.bannedUntil = bannedUntil;
      return;
    }
  }
  BanInfo entry;
  entry.uniqueId = uniqueId;
  entry.bannedUntil = bannedUntil;
  dStrncpy(entry.transportAddress, address, sizeof(entry.transportAddress) - 1);
  entry.transportAddress[sizeof(entry.transportAddress) - 1] = 0;
  // The port becomes a wildcard: "ip:HOST:28000" is stored as "ip:HOST:*". The bound check makes
  // sure that the star and the terminator both fit.
  if (!dStrnicmp(entry.transportAddress, "ip:", 3)) {
    char *port = dStrchr(entry.transportAddress + 3, ':');
    if (port && port + 2 < entry.transportAddress + sizeof(entry.transportAddress)) {
      port[1] = '*';
      port[2] = 0;
    }
  }
  mList.push_back(entry);
}

void BanList::addBan(S32 uniqueId, const char *address, S32 seconds)
{
  const S32 until = seconds == -1 ? 0 : S32(Platform::getTime()) + seconds;
  if (seconds != -1 && until == 0)
    return; // would read as permanent
  addBanAbsolute(uniqueId, address, until);
}

void BanList::removeBan(S32 uniqueId)
{
  for (U32 i = 0; i < U32(mList.size()); i++) {
    if (mList[i].uniqueId == uniqueId) {
      mList.erase(i);
      return;
    }
  }
}

bool BanList::isBanned(S32 uniqueId)
{
  for (U32 i = 0; i < U32(mList.size());) {
    if (isPast(mList[i].bannedUntil)) {
      // The next entry moves into slot i, so the index must not advance here.
      mList.erase(i);
      continue;
    }
    if (mList[i].uniqueId == uniqueId)
      return true;
    i++;
  }
  return false;
}

bool BanList::exportToFile(const char *fileName)
{
  char path[1024];
  Con::expandScriptFilename(path, sizeof(path), fileName);
  FileStream out;
  if (!ResourceManager || !ResourceManager->openFileForWrite(out, path)) {
    Con::errorf("BanList::export: could not open %s", path);
    return false;
  }
  for (const BanInfo &entry : mList) {
    // Every quote, backslash and control byte escaped: the text stays a literal.
    char escaped[sizeof(entry.transportAddress) * 4 + 1];
    expandEscapeSequences(escaped, entry.transportAddress);
    // The 96 spare bytes cover the call text and two numbers of at most 11 characters each.
    char line[sizeof(escaped) + 96];
    dSprintf(line, sizeof(line), "BanList::addAbsolute(%d, \"%s\", %d);\r\n", entry.uniqueId, escaped,
             entry.bannedUntil);
    out.write(U32(dStrlen(line)), line);
  }
  return out.finish();
}

namespace {

void banAddAbsolute(SimObject *, S32, const char **argv)
{
  BanList::get()->addBanAbsolute(dAtoi(argv[1]), argv[2], dAtoi(argv[3]));
}
void banAdd(SimObject *, S32, const char **argv) { BanList::get()->addBan(dAtoi(argv[1]), argv[2], dAtoi(argv[3])); }
void banRemove(SimObject *, S32, const char **argv) { BanList::get()->removeBan(dAtoi(argv[1])); }
bool banIsBanned(SimObject *, S32, const char **argv) { return BanList::get()->isBanned(dAtoi(argv[1])); }
void banExport(SimObject *, S32, const char **argv) { BanList::get()->exportToFile(argv[1]); }

ConsoleRegistration gBanAddAbsoluteReg("BanList", "addAbsolute", banAddAbsolute, "", 4, 4);
ConsoleRegistration gBanAddReg("BanList", "add", banAdd, "", 4, 4);
ConsoleRegistration gBanRemoveReg("BanList", "removeBan", banRemove, "", 3, 3);
ConsoleRegistration gBanIsBannedReg("BanList", "isBanned", banIsBanned, "", 3, 3);
ConsoleRegistration gBanExportReg("BanList", "export", banExport, "", 2, 2);

} // namespace
