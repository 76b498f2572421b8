// Stream: the abstract byte stream every engine read and write goes through.
// Concrete streams supply raw transfer, positioning and size; the binary forms
// here sit on top of them. Binary data is little-endian at natural widths with
// no padding; short strings carry a one-byte length.
//
// Every stream keeps a status. Operations report success as a bool and leave
// the reason in the status, which later operations consult.
#pragma once

#include "platform/types.h"

class Stream {
public:
  enum Status {
    Ok = 0,           // ready
    IOError = 1,      // the platform reported an input/output error
    EOS = 2,          // the end of the data was reached
    IllegalCall = 3,  // the operation is not allowed here (capability missing)
    Closed = 4,       // not open
    UnknownError = 5, // any other failure; a memory stream positioned past its end
  };

  enum Capability {
    StreamWrite = 1 << 0,
    StreamRead = 1 << 1,
    StreamPosition = 1 << 2,
  };

  Stream() = default;
  virtual ~Stream() = default;
  Stream(const Stream &) = delete;
  Stream &operator=(const Stream &) = delete;

  Status getStatus() const { return mStreamStatus; }

protected:
  virtual bool _read(U32 size, void *buffer) = 0;
  virtual bool _write(U32 size, const void *buffer) = 0;
  void setStatus(Status status) { mStreamStatus = status; }

public:
  virtual bool hasCapability(Capability cap) const = 0;
  virtual U32 getPosition() const = 0;
  virtual bool setPosition(U32 position) = 0;
  virtual U32 getStreamSize() = 0;

  // One length byte n, then n characters. The buffer must hold 256 bytes.
  virtual void readString(char buffer[256]);
  // Writes at most maxLen (at most 255) characters of text; null writes length 0.
  virtual void writeString(const char *text, S32 maxLen = 255);

  // Raw transfer; true only when all size bytes moved.
  bool read(U32 size, void *buffer) { return _read(size, buffer); }
  bool write(U32 size, const void *buffer) { return _write(size, buffer); }

  // Numbers at their natural width. A failed read leaves the value untouched.
  bool read(U8 *value);
  bool read(S8 *value);
  bool read(U16 *value);
  bool read(S16 *value);
  bool read(U32 *value);
  bool read(S32 *value);
  bool read(F32 *value);
  bool read(bool *value); // any non-zero byte reads as true
  bool write(U8 value);
  bool write(S8 value);
  bool write(U16 value);
  bool write(S16 value);
  bool write(U32 value);
  bool write(S32 value);
  bool write(F32 value);
  bool write(bool value); // one byte, 1 or 0
  // A pointer would otherwise pass as a bool.
  bool write(const void *) = delete;

  // A pair of 32-bit values in order; true only when both moved.
  bool readPair(U32 *first, U32 *second);
  bool writePair(U32 first, U32 second);

  // Colours as four bytes red, green, blue, alpha; true only when all four moved.
  bool readColorBytes(U8 rgba[4]);
  bool writeColorBytes(const U8 rgba[4]);
  // Float colours travel as the byte form: each channel as (c * 255 + 0.5)
  // truncated, low 8 bits kept; read back as byte * (1 / 255).
  bool readColorFloats(F32 rgba[4]);
  bool writeColorFloats(const F32 rgba[4]);

  // readString, then the text interned in the string table.
  StringTableEntry readSTString(bool caseSensitive = false);

  // A 32-bit length n, then n characters; text is cut to maxLen. A stored
  // length above maxLen sets IOError and leaves the buffer untouched. The
  // buffer must hold maxLen + 1 bytes.
  void readLongString(U32 maxLen, char *buffer);
  void writeLongString(U32 maxLen, const char *text);

  // A line ends at a line feed or at the end of the data; carriage returns are
  // dropped. At most bufferSize - 1 characters are kept; the rest of a longer
  // line stays in the stream for the next call (when the stream can position).
  void readLine(char *buffer, U32 bufferSize);
  // The characters of text, then "\r\n".
  void writeLine(const char *text);

private:
  Status mStreamStatus = Closed;
};

// Three 32-bit floats x, y, z; true only when all three moved.
bool streamReadVector3(Stream *stream, F32 *x, F32 *y, F32 *z);
bool streamWriteVector3(Stream *stream, F32 x, F32 y, F32 z);
