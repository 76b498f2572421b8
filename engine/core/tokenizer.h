// Tokenizer: splits a whole text into blank-separated and double-quoted tokens,
// with "//" comments to the line end, counting lines as it goes.
#pragma once

#include "platform/types.h"

class Stream;

class Tokenizer {
public:
  enum { MaxTokenLength = 1023 };

  Tokenizer();
  ~Tokenizer();
  Tokenizer(const Tokenizer &) = delete;
  Tokenizer &operator=(const Tokenizer &) = delete;

  // Reads the whole stream and rewinds. False (with no text) when the stream
  // cannot deliver all of its bytes.
  bool openFile(Stream *stream);
  // Takes a copy of size bytes of text (no terminator needed) and rewinds.
  bool openBuffer(const char *text, U32 size);
  bool reset();

  // Reads the next token. crossLine false stops at a line end without
  // consuming it; assertAvail reports an error when no token was found.
  // False at the end of the text, even when a last token was read: callers
  // test endOfFile as well.
  bool advanceToken(bool crossLine, bool assertAvail = false);
  // Makes the previous token current again.
  bool regressToken(bool crossLine);

  const char *getToken() const { return mCurrTokenBuffer; }
  bool tokenICmp(const char *text) const;
  bool endOfFile() const { return mCurrPos >= mBufferSize; }
  U32 getCurrentLine() const { return mCurrLine; }
  // The line (from 1, each line end counted) of the current token's first
  // character.
  U32 getTokenLine();

private:
  // Takes ownership of text (size bytes, from the engine heap) and rewinds.
  void adoptText(char *text, U32 size);
  void appendChar(char c);

  char mFileName[1024];
  char *mpBuffer = nullptr;
  U32 mBufferSize = 0;

  U32 mCurrPos = 0;
  U32 mCurrLine = 0;
  U32 mPrevPos = 0;
  U32 mStartPos = 0;

  char mCurrTokenBuffer[MaxTokenLength + 1];
  U32 mTokenLength = 0;
  U32 mTokenPos = 0;
  bool mTokenCut = false;
  // Line ends counted up to a position, for getTokenLine.
  U32 mLineScanPos = 0;
  U32 mLineScanCount = 0;
};
