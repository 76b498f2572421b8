// FileObject and its script methods.
#include "console/builtins/fileObject.h"

#include "console/core/consoleRegistration.h"
#include "core/resManager.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"

// Reads a whole file into memory and hands it out line by line, or writes lines and objects
// straight to a file stream. Opening for either purpose first closes what was open, so an object
// reads or writes one file at a time. Text returned by readLine lies in the object's own buffer
// and is lost at the next open or close.
IMPLEMENT_CONOBJECT(FileObject);

FileObject::FileObject() = default;

FileObject::~FileObject() { close(); }

// Clears the pointer and counters too, so that closing again, as the destructor does, frees
// nothing twice.
void FileObject::close()
{
  mStream.close();
  dFree(mFileBuffer);
  mFileBuffer = nullptr;
  mBufferSize = 0;
  mCurPos = 0;
}

bool FileObject::readMemory(const char *fileName)
{
  char name[1024];
  // Expanded before close() frees the buffer, since fileName may point into it.
  bool expanded = Con::expandScriptFilename(name, sizeof(name), fileName);
  close();
  if (!expanded || !ResourceManager)
    return false;
  Stream *stream = ResourceManager->openStream(name);
  if (!stream)
    return false;
  U32 size = ResourceManager->getSize(name);
  // The extra zero byte ends a last line that has no line break.
  mFileBuffer = static_cast<char *>(dMalloc(size + 1));
  mFileBuffer[size] = 0;
  // A failed read (a damaged or cut member) is a failed open: nothing of it
  // is delivered.
  bool read = !size || stream->read(size, mFileBuffer);
  ResourceManager->closeStream(stream);
  if (!read) {
    close();
    return false;
  }
  mBufferSize = size;
  mCurPos = 0;
  return true;
}

bool FileObject::openForWrite(const char *fileName, bool append)
{
  char name[1024];
  bool expanded = Con::expandScriptFilename(name, sizeof(name), fileName);
  close();
  if (!expanded || !ResourceManager)
    return false;
  if (!ResourceManager->openFileForWrite(mStream, name, append ? File::WriteAppend : File::Write))
    return false;
  // Moves past the old content so that writing continues after it.
  if (append)
    mStream.setPosition(mStream.getStreamSize());
  return true;
}

// Cuts lines in place by zeroing their break; CR, LF and CR LF each count as one. With "a\r\nb"
// the first call returns "a" and leaves mCurPos at 3, the second returns "b", and later ones
// return "" from the final terminator.
const char *FileObject::readLine()
{
  if (!mFileBuffer)
    return "";
  U32 start = mCurPos;
  while (mCurPos < mBufferSize) {
    char c = mFileBuffer[mCurPos];
    if (c == '\r') {
      mFileBuffer[mCurPos++] = 0;
      if (mCurPos < mBufferSize && mFileBuffer[mCurPos] == '\n')
        mCurPos++;
      break;
    }
    if (c == '\n') {
      mFileBuffer[mCurPos++] = 0;
      break;
    }
    mCurPos++;
  }
  return mFileBuffer + start;
}

void FileObject::writeLine(const char *text)
{
  mStream.write(static_cast<U32>(dStrlen(text)), text);
  mStream.write(2, "\r\n");
}

void FileObject::writeObject(SimObject *object, const char *prefix)
{
  // Without a prefix an empty line separates the object from earlier text; a prefix goes directly
  // before it.
  if (prefix)
    mStream.write(static_cast<U32>(dStrlen(prefix)), prefix);
  else
    mStream.write(2, "\r\n");
  object->write(mStream, 0, 0);
  mStream.write(2, "\r\n");
}

ConsoleMethod(FileObject, openForRead, bool, 3, 3, "") { return object->readMemory(argv[2]); }

ConsoleMethod(FileObject, openForWrite, bool, 3, 3, "") { return object->openForWrite(argv[2]); }

ConsoleMethod(FileObject, openForAppend, bool, 3, 3, "") { return object->openForWrite(argv[2], true); }

ConsoleMethod(FileObject, isEOF, bool, 2, 2, "") { return object->isEOF(); }

ConsoleMethod(FileObject, readLine, const char *, 2, 2, "") { return object->readLine(); }

ConsoleMethod(FileObject, writeLine, void, 3, 3, "") { object->writeLine(argv[2]); }

ConsoleMethod(FileObject, close, void, 2, 2, "") { object->close(); }

// writeObject(object [, prefix]).
ConsoleMethod(FileObject, writeObject, void, 3, 4, "")
{
  SimObject *target = Sim::findObject(argv[2]);
  if (!target) {
    Con::printf("FileObject::writeObject - Invalid Object!");
    return;
  }
  object->writeObject(target, argc == 4 ? argv[3] : nullptr);
}
