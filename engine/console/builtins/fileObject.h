// FileObject: line-oriented text files for scripts. A file opened for
// reading is loaded whole through the resource manager (so it may lie in a
// zip volume) and handed out line by line, any of CR, LF and CR LF ending a
// line. A file opened for writing or appending is a loose file written
// through a FileStream and registered with the resource manager; every line
// written ends in CR LF.
#pragma once

#include "console/sim/simBase.h"
#include "core/fileStream.h"

class FileObject : public SimObject {
  typedef SimObject Parent;

public:
  FileObject();
  ~FileObject() override;
  DECLARE_CONOBJECT(FileObject);

  // Every open first closes what was open. The names are script file names.
  bool readMemory(const char *fileName);
  bool openForWrite(const char *fileName, bool append = false);
  void close();

  bool isEOF() const { return mCurPos >= mBufferSize; }
  // The next line, in the loaded text itself; the empty text at the end.
  const char *readLine();
  void writeLine(const char *text);
  void writeObject(SimObject *object, const char *prefix);

private:
  char *mFileBuffer = nullptr; // size + 1 bytes, terminated
  U32 mBufferSize = 0;
  U32 mCurPos = 0;
  FileStream mStream;
};
