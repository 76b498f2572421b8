// A game object's record in a saved game (KVGameObj::saveState / loadState)
// and what it asks of the code that owns the task dialogs and the
// characters.
//
// Record (little-endian; int 32-bit, float its bits, string bytes and a 0;
// a marker is the stream position before it):
//   base part (ShapeBase), start marker, upgrade count n, n upgrade ids,
//   server:  isHealing byte, damage override, build-over override,
//            hot spot count m, m x (hot spot, occupant save id or -1),
//            destination x y, velocity x y, speed, mover save id or -1,
//            removeHat byte, effect count k, k x (effectron name,
//            offset x y z, effect name, detail), 8 mount slots (default
//            name, priority count and names, plain count and names), one
//            enabled byte per light of the object;
//   client:  the task dialogs (count, each dialog's record), the footprint
//            turn;
//   end marker.
#pragma once

#include <string>

#include "core/stream.h"
#include "platform/types.h"

namespace KVG {

class FileStream;
class KVGameObj;
} // namespace KVG

class SimObject;

namespace KVG {

struct GameObjSaveHooks {
  // One task dialog's record of a client object's list; the reader makes,
  // loads and registers a new dialog (null when the record is bad). The
  // object writes the count and replaces the dialogs shown through
  // "popTaskDlg" and "pushTaskDlg".
  bool (*saveTaskDialog)(SimObject *dialog, FileStream &stream) = nullptr;
  SimObject *(*loadTaskDialog)(FileStream &stream) = nullptr;
  // The object's character data lets a dead character come back (ability
  // bit 8); the character carries a prop.
  bool (*revivesOnLoad)(KVGameObj *object) = nullptr;
  bool (*isCarrying)(KVGameObj *object) = nullptr;
};
extern GameObjSaveHooks gGameObjSaveHooks;

// The saved-game stream as an engine stream, for the records written
// through Stream (the game object's base part and its own).
class SavedGameStream : public Stream {
public:
  explicit SavedGameStream(FileStream &stream) : mStream(stream) { setStatus(Ok); }
  FileStream &GetFileStream() { return mStream; }

  bool hasCapability(Capability cap) const override;
  U32 getPosition() const override;
  bool setPosition(U32) override { return false; }
  U32 getStreamSize() override { return 0; }

protected:
  bool _read(U32 size, void *buffer) override;
  bool _write(U32 size, const void *buffer) override;

private:
  FileStream &mStream;
};

// Strings of the saved game: the bytes and a 0; a reader stops at a 0, a
// 0xFF or the end. False when the stream failed.
bool WriteSavedString(Stream &stream, const char *text);
bool ReadSavedString(Stream &stream, std::string &text);

} // namespace KVG
