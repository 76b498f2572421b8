/*
 * Walks a private copy of a text and yields one token at a time. Opening passes the text to
 * adoptText, which frees the old one and rewinds; advanceToken then moves mCurrPos and refills
 * mCurrTokenBuffer, so a pointer from getToken shows the new token after each advance. mStartPos
 * and mPrevPos remember where the last two reads began, which is what regressToken goes back to.
 * getTokenLine keeps a count of its own, driven by mTokenPos.
 */
#include "core/tokenizer.h"

#include "console/core/console.h"
#include "core/stream.h"
#include "platform/platform.h"

namespace {
inline bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
} // namespace

Tokenizer::Tokenizer()
{
  mFileName[0] = 0;
  mCurrTokenBuffer[0] = 0;
}

Tokenizer::~Tokenizer() { dFree(mpBuffer); }

void Tokenizer::adoptText(char *text, U32 size)
{
  dFree(mpBuffer);
  mpBuffer = text;
  mBufferSize = size;
  reset();
}

bool Tokenizer::openFile(Stream *stream)
{
  U32 size = stream ? stream->getStreamSize() : 0;
  // At least one byte is requested, so an empty text still opens with a block of its own and a
  // size of 0.
  char *text = static_cast<char *>(dMalloc(size ? size : 1));
  if (!stream || (size && !stream->read(size, text))) {
    // A short read would leave part of the text undefined: keep none of it.
    dFree(text);
    adoptText(nullptr, 0);
    return false;
  }
  adoptText(text, size);
  return true;
}

bool Tokenizer::openBuffer(const char *text, U32 size)
{
  char *copy = static_cast<char *>(dMalloc(size ? size : 1));
  if (size)
    dMemcpy(copy, text, size);
  adoptText(copy, size);
  return true;
}

bool Tokenizer::reset()
{
  mCurrPos = 0;
  mCurrLine = 0;
  mPrevPos = 0;
  mStartPos = 0;
  mCurrTokenBuffer[0] = 0;
  mTokenLength = 0;
  mTokenPos = 0;
  mLineScanPos = 0;
  mLineScanCount = 0;
  return true;
}

U32 Tokenizer::getTokenLine()
{
  // The count resumes where the last call stopped and starts over only for an earlier token. In
  // "a\r\nb" the token b is at 3: the CR is passed over, the LF counts, and the result is 2.
  if (mTokenPos < mLineScanPos)
    mLineScanPos = mLineScanCount = 0;
  for (; mLineScanPos < mTokenPos && mLineScanPos < mBufferSize; ++mLineScanPos) {
    const char c = mpBuffer[mLineScanPos];
    // A CR LF pair is one line end.
    if (c == '\n' || (c == '\r' && (mLineScanPos + 1 >= mBufferSize || mpBuffer[mLineScanPos + 1] != '\n')))
      ++mLineScanCount;
  }
  return mLineScanCount + 1;
}

void Tokenizer::appendChar(char c)
{
  // The limit keeps the last array element free for the terminator. Further characters are dropped
  // while the scan goes on, so the tail of a long token does not come back as a new token.
  if (mTokenLength < MaxTokenLength) {
    mCurrTokenBuffer[mTokenLength++] = c;
    return;
  }
  if (!mTokenCut) {
    Con::errorf("Token too long (over %d characters) at or around line: %d (%s)", S32(MaxTokenLength),
                S32(mCurrLine), mFileName);
    mTokenCut = true;
  }
}

bool Tokenizer::advanceToken(bool crossLine, bool assertAvail)
{
  mPrevPos = mStartPos;
  mStartPos = mCurrPos;
  mTokenLength = 0;
  mTokenCut = false;

  while (mCurrPos < mBufferSize) {
    char c = mpBuffer[mCurrPos];
    if (c == ' ' || c == '\t') {
      ++mCurrPos;
      if (mTokenLength)
        break;
    } else if (isLineEnd(c)) {
      // The line end stays unread, so a following call with crossLine false stops here again.
      if (!crossLine || mTokenLength)
        break;
      // One line per run of line-end characters.
      while (mCurrPos < mBufferSize && isLineEnd(mpBuffer[mCurrPos]))
        ++mCurrPos;
      ++mCurrLine;
    } else if (c == '"') {
      mTokenPos = mCurrPos;
      U32 quoteLine = mCurrLine;
      ++mCurrPos;
      while (mCurrPos < mBufferSize && mpBuffer[mCurrPos] != '"') {
        char q = mpBuffer[mCurrPos];
        // A CR LF pair is one line end.
        if (q == '\n' || (q == '\r' && (mCurrPos + 1 >= mBufferSize || mpBuffer[mCurrPos + 1] != '\n')))
          Con::errorf("End of line reached before end of quote.  Quote started: (%s: %d)", mFileName, S32(quoteLine));
        appendChar(q);
        ++mCurrPos;
      }
      if (mCurrPos >= mBufferSize)
        Con::errorf("End of file before quote closed.  Quote started: (%s: %d)", mFileName, S32(quoteLine));
      else
        ++mCurrPos;
      break;
    } else if (c == '/' && mCurrPos + 1 < mBufferSize && mpBuffer[mCurrPos + 1] == '/') {
      while (mCurrPos < mBufferSize && !isLineEnd(mpBuffer[mCurrPos]))
        ++mCurrPos;
      if (mTokenLength)
        break;
    } else {
      if (!mTokenLength)
        mTokenPos = mCurrPos;
      appendChar(c);
      ++mCurrPos;
    }
  }

  mCurrTokenBuffer[mTokenLength] = 0;
  if (assertAvail && mTokenLength == 0)
    Con::errorf("Error parsing: %s at or around line: %d", mFileName, S32(mCurrLine));
  if (mCurrPos >= mBufferSize)
    return false;
  return mTokenLength != 0;
}

bool Tokenizer::regressToken(bool)
{
  // Only one step back is kept. In "A B" with B current, mPrevPos is 0 and A is read again; that
  // read sets mPrevPos to 2, so a second call would lead to B.
  mCurrPos = mPrevPos;
  return advanceToken(true, false);
}

bool Tokenizer::tokenICmp(const char *text) const { return dStricmp(mCurrTokenBuffer, text) == 0; }
