// Files and directories of the platform: File, one open file with a status,
// and the Platform file functions (existence and size tests, file times,
// directory creation, recursive listings, tree copy, the current and
// executable folders, the user's data folder).
//
// Engine paths are "/"-separated UTF-8. When an exact name is not found,
// opening for reading and the existence, size and time queries look the path
// up again without regard to letter case, one component at a time: engine
// data is named with mixed case.
#pragma once

#include "platform/types.h"

template <class T> class Vector;

class File {
public:
  // The same six values as Stream::Status.
  enum Status { Ok = 0, IOError = 1, EOS = 2, IllegalCall = 3, Closed = 4, UnknownError = 5 };
  enum AccessMode { Read = 0, Write = 1, ReadWrite = 2, WriteAppend = 3, WriteNew = 4 };
  enum Capability { FileRead = 1 << 0, FileWrite = 1 << 1 };

  File();
  virtual ~File();
  File(const File &) = delete;
  File &operator=(const File &) = delete;

  // Read opens an existing file; Write creates or truncates; ReadWrite and
  // WriteAppend open or create; WriteNew makes the file new as
  // Platform::openNewFile does. The position starts at 0 in every mode.
  Status open(const char *path, AccessMode mode);
  Status close();
  // Puts what was written on the disk; false when that failed.
  bool sync();
  Status getStatus() const { return mStatus; }
  bool hasCapability(Capability cap) const { return (mCapability & cap) != 0; }

  // Reading fewer bytes than asked gives EOS. Once the status is neither Ok
  // nor EOS, reads and position changes return it without touching the file.
  Status read(U32 size, char *dst, U32 *bytesRead = nullptr);
  Status write(U32 size, const char *src, U32 *bytesWritten = nullptr);

  U32 getPosition() const;
  // From the start (absolute) or from the current position (signed offset);
  // a final position at or past the end gives EOS.
  Status setPosition(S32 position, bool absolute = true);
  // 0 unless the status is Ok or EOS.
  U32 getSize() const;

private:
  Status setStatus(); // from the last system error
  Status setStatus(Status status) { return mStatus = status; }

  int mHandle = -1;
  Status mStatus = Closed;
  U32 mCapability = 0;
};

namespace Platform {

// A file time: nanoseconds since 1970, compared as one unsigned 64-bit value.
typedef U64 FileTime;

// One file of a listing; both strings are interned.
struct FileInfo {
  StringTableEntry pFullPath; // the directory holding the file
  StringTableEntry pFileName;
  U32 fileSize; // low 32 bits
};

// Refuses null paths and paths of 260 characters or more.
bool deleteFile(const char *path);
// Moves from onto to in one step: a reader of to finds the old file or the
// whole new one, never a part. Paths as for deleteFile.
bool replaceFile(const char *from, const char *to);
// A descriptor for writing a file made new at path, never one that was there:
// a plain file left there (by a run that was stopped) is removed first, and a
// link or anything else there is neither followed nor removed (errno ELOOP).
// -1 with errno set on failure.
int openNewFile(const char *path);
// Puts what was written through the descriptor on the disk.
bool syncDescriptor(int fd);
// The step that ends every whole-file write: moves from onto to (as
// replaceFile) and puts the folder holding to on the disk, so that the new
// name lasts. A kill at any moment leaves the old file or the new one.
bool commitNewFile(const char *from, const char *to);
// This process's id, for names of files of its own.
U32 getProcessId();
// Removes a directory that is empty; false otherwise.
bool removeDirectory(const char *path);
// Sets the access and modification times to now.
bool touchFile(const char *path);
// 1 when a is later, -1 when earlier, 0 when equal.
S32 compareFileTimes(const FileTime &a, const FileTime &b);
// False when the path does not exist. Either output may be null.
bool getFileTimes(const char *path, FileTime *createTime, FileTime *modifyTime);
// Creates every directory named by a prefix of the path that ends at a "/"
// (a/b/c creates a and a/b). Existing directories and failures are ignored.
bool createPath(const char *path);

// Both are read once and kept, interned, for the rest of the run.
StringTableEntry getCurrentDirectory();
StringTableEntry getExecutableName();
// The program's folder for the user's own files: $XDG_DATA_HOME (else
// ~/.local/share) followed by "/" and the executable name; "" when neither
// variable names an absolute folder. Read once and kept.
const char *getUserDataDirectory();
// The same folder as the environment names it now; false (and "") when it
// names none or the path does not fit.
bool findUserDataDirectory(char *out, U32 size);
// Where an absolute path leads once every link on the way is followed: the
// real folder of its deepest existing ancestor with the missing rest
// appended. A final name that is a link is followed too. False when the
// result does not fit.
bool resolvePath(const char *path, char *out, U32 size);

bool isFile(const char *path);
// Size of a plain file; -1 when the path is null, empty, missing or not a plain file.
S32 getFileSize(const char *path);
bool isDirectory(const char *path);
// This process may add names to the directory and remove them (write and
// search permission on it); the path is taken as it stands.
bool canChangeDirectory(const char *path);
// The directory holds a subdirectory whose name is not excluded.
bool hasSubdirectory(const char *path);

// Appends every plain file below path. depth -1 is unlimited, 0 lists only
// the directory itself; excluded directory names are not entered. False when
// the directory cannot be searched.
bool listFiles(const char *path, Vector<FileInfo> &files, S32 depth);
// Appends path and its subdirectories (pre-order), with paths relative to the
// base when noBasePath is set. depth -1 is unlimited, 0 lists the base and its
// immediate subdirectories.
bool dumpDirectories(const char *path, Vector<StringTableEntry> &directories, S32 depth, bool noBasePath);
// Copies a file, or a directory tree into to. With noOverwrite an existing
// target fails. Stops at the first failing file copy; what was copied stays.
bool copyPath(const char *from, const char *to, bool noOverwrite);

// The listings skip directories whose whole name passes this test. It starts
// out excluding nothing until the platform's exclusion list takes its place.
typedef bool (*ExcludedDirectoryTest)(const char *name);
void setExcludedDirectoryTest(ExcludedDirectoryTest test);

} // namespace Platform
