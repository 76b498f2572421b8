// MessageVector: a script object holding an ordered list of text lines,
// each with an integer tag (chat and message logs). Spectators (the message
// views) hear of every insertion and deletion.
#pragma once

#include "console/sim/simBase.h"
#include "core/tVector.h"

class MessageVector : public SimObject {
  typedef SimObject Parent;

public:
  enum MessageCode { LineInserted = 0, LineDeleted = 1, VectorDeletion = 2 };
  typedef void (*SpectatorCallback)(void *spectator, MessageCode code, U32 index);

  struct MessageLine {
    char *message;
    S32 messageTag;
  };

  MessageVector();
  ~MessageVector() override;
  DECLARE_CONOBJECT(MessageVector);

  void onRemove() override;
  // The text is copied; the line goes before index.
  virtual void insertLine(U32 index, const char *text, S32 tag);
  virtual void deleteLine(U32 index);

  void pushBackLine(const char *text, S32 tag) { insertLine(U32(mMessageLines.size()), text, tag); }
  void pushFrontLine(const char *text, S32 tag) { insertLine(0, text, tag); }
  void clear();
  // Writes the header (when given), the line count and "tag text" per line,
  // escapes written out; false when the file does not open.
  bool dump(const char *fileName, const char *header = nullptr);

  // A new spectator hears an insertion for every existing line; one that is
  // registered already is left as it is.
  void registerSpectator(SpectatorCallback callback, void *spectator);
  // The spectator hears a deletion for every line, last first.
  void unregisterSpectator(void *spectator);

  U32 getNumLines() const { return U32(mMessageLines.size()); }
  const MessageLine &getLine(U32 index) const { return mMessageLines[index]; }

private:
  struct SpectatorRef {
    SpectatorCallback callback;
    void *spectator;
  };
  void notify(MessageCode code, U32 index);

  Vector<MessageLine> mMessageLines;
  Vector<SpectatorRef> mSpectators;
};
