// A minimal text file writer for the console's own files ("console.log",
// exported variables).
#pragma once

#include <cstdio>

#include "platform/types.h"

class TextFile {
public:
  // Write creates or empties the file; ReadWrite creates it when missing and
  // keeps its contents.
  enum Mode { Write, ReadWrite };

  TextFile() = default;
  ~TextFile() { close(); }
  TextFile(const TextFile &) = delete;
  TextFile &operator=(const TextFile &) = delete;

  bool open(const char *path, Mode mode);
  void close();
  bool isOpen() const { return mFile != nullptr; }
  // False after a failed open or write.
  bool isOk() const { return mFile != nullptr && !mFailed; }
  void seekEnd();
  bool write(const char *data, U32 size);

private:
  std::FILE *mFile = nullptr;
  bool mFailed = false;
};
