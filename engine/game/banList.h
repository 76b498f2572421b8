// BanList: the players that may not join the server, by numeric id, each
// with an optional end time (seconds since 1970; 0 = permanent). One list
// per process; the script class BanList carries its static script methods
// ("BanList::add" and the others). The list exports itself as a script of
// "BanList::addAbsolute" calls that rebuilds it; addresses are written as
// escaped string literals, so no address can become script code.
#pragma once

#include "console/sim/simObject.h"
#include "core/tVector.h"

class BanList : public SimObject {
  typedef SimObject Parent;

public:
  struct BanInfo {
    S32 uniqueId;
    char transportAddress[128];
    S32 bannedUntil;
  };

  DECLARE_CONOBJECT(BanList);

  // The process's list.
  static BanList *get();

  void addBanAbsolute(S32 uniqueId, const char *address, S32 bannedUntil);
  // Seconds from now; -1 bans for good.
  void addBan(S32 uniqueId, const char *address, S32 seconds);
  void removeBan(S32 uniqueId);
  bool isBanned(S32 uniqueId);
  // False (and a console error) when the file cannot be opened.
  bool exportToFile(const char *fileName);
  const Vector<BanInfo> &getEntries() const { return mList; }
  void clear() { mList.clear(); }

private:
  Vector<BanInfo> mList;
};
