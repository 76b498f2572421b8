// The reader of the game's XML dialect: KVG::XMLDecoder finds the character
// width from the first bytes, KVG::XMLReader holds the whole text and walks it
// one character at a time, counting lines (byte text in runs up to the next
// markup byte). Syntax errors go to the error sink as Alerts that begin with
// the current file prefix; reading goes on.
#pragma once

#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "game/Utilities/DataStream.h"
#include "game/Utilities/ErrorHandler.h"
#include "game/Utilities/XMLName.h"
#include "src/kvg/KVWString.h"

namespace KVG {

namespace XMLBytes {

constexpr bool IsNameByte(U8 low) { return (low >= 'a' && low <= 'z') || (low >= 'A' && low <= 'Z') || (low >= '0' && low <= '9'); }

// Letters and digits by their low byte, '_' and ':' exactly.
constexpr bool IsNameChar(char16_t c) { return IsNameByte(static_cast<U8>(c & 0xFF)) || c == '_' || c == ':'; }

// IsNameChar of each byte.
constexpr struct NameBytes {
  bool of[256] = {};
  constexpr NameBytes()
  {
    for (int c = 0; c < 256; c++)
      of[c] = IsNameChar(static_cast<char16_t>(c));
  }
  bool operator[](U8 c) const { return of[c]; }
} kNameBytes;

} // namespace XMLBytes

// The name of the file being parsed followed by "\n"; every parser message
// begins with it.
KVString &XMLFilePrefix();

class XMLDecoder {
public:
  XMLDecoder(DataStream *stream, ErrorHandler *sink, const KVString &fileName);

  // Reads the first three bytes, decides the width and seeks back to the start.
  void DetectEncoding();
  // 1 or 2; 0 when the encoding was not recognised.
  S32 GetCharWidth() const { return mCharWidth; }
  S32 GetMarkSize() const { return mMarkSize; }

private:
  DataStream *mStream;
  ErrorHandler *mSink;
  KVString mFileName;
  S32 mCharWidth;
  S32 mMarkSize;
};

class XMLReader {
public:
  // Elements nest at most this deep; deeper input is reported and not read.
  static constexpr S32 kMaxDepth = 256;

  XMLReader(DataStream *stream, ErrorHandler *sink, const KVString &fileName);
  ~XMLReader();
  XMLReader(const XMLReader &) = delete;
  XMLReader &operator=(const XMLReader &) = delete;

  // Reads the next character; with skipWhite, goes on while it is white space
  // and the text lasts. Reading at the end consumes the current character
  // and leaves the 0 character current (PastEnd).
  void Advance(bool skipWhite)
  {
    // Byte text past which nothing is skipped and no line ends: the common step.
    if (mPosition < mByteCount) {
      const U8 next = mText[mPosition];
      if (next > ' ') {
        mCurrent = next;
        mPosition++;
        return;
      }
      // One space skipped before such a byte (between attributes).
      if (skipWhite && next == ' ' && mPosition + 1 < mByteCount && mText[mPosition + 1] > ' ') {
        mCurrent = mText[mPosition + 1];
        mPosition += 2;
        return;
      }
    }
    AdvanceAny(skipWhite);
  }
  // Reports a current character other than c, then advances in every case.
  void Expect(char c, const char *description, bool skipWhite = true)
  {
    if (!Is(c))
      ReportExpected(c, description);
    Advance(skipWhite);
  }
  // The name at the position, then white space after it skipped. The view
  // lasts until the next name is read.
  std::string_view ReadNameView()
  {
    if (mWide)
      return ReadWideNameView();
    std::string_view name;
    // Byte text: the name is viewed where it lies (names hold no line ends).
    // The zero byte after the text ends every name.
    if (!mPastEnd && XMLBytes::kNameBytes[static_cast<U8>(mCurrent)]) {
      const U8 *start = mText + mPosition - 1;
      const U8 *upto = mText + mPosition;
      while (XMLBytes::kNameBytes[*upto])
        upto++;
      mPosition = static_cast<S32>(upto - mText);
      Advance(false);
      name = std::string_view(reinterpret_cast<const char *>(start), static_cast<size_t>(upto - start));
    }
    if (!mPastEnd && IsWhite(mCurrent))
      Advance(true);
    return name;
  }
  KVString ReadName();
  // Reads the name at the position as ReadNameView would when it is the
  // expected one (byte text, not empty); false, having read nothing, otherwise.
  bool SkipName(const XMLName &expected)
  {
    // The current character is the byte before the position.
    const size_t size = static_cast<size_t>(expected.GetText().Length());
    if (mWide || mPastEnd || size == 0)
      return false;
    const U8 *start = mText + mPosition - 1;
    if (static_cast<size_t>(mCharCount - mPosition + 1) < size)
      return false;
    // The zero byte after the text is no name byte.
    const U8 *upto = start + size;
    if (XMLBytes::kNameBytes[*upto])
      return false;
    if (size <= 8) {
      // One word (the padding after the text covers it).
      U64 head;
      std::memcpy(&head, start, 8);
      if ((head & (~0ull >> (64 - 8 * size))) != expected.GetHead())
        return false;
    } else {
      const char *text = expected.GetText().CStr();
      for (size_t i = 0; i < size; i++)
        if (start[i] != static_cast<U8>(text[i]))
          return false;
    }
    mPosition = static_cast<S32>(upto - mText);
    Advance(false);
    if (!mPastEnd && IsWhite(mCurrent))
      Advance(true);
    return true;
  }
  // The name at the position, shared with the other elements of this text.
  XMLName *ReadSharedName() { return mNames.Share(ReadNameView()); }
  // Appends the quoted string at the position to the text buffer.
  void ReadQuotedString();
  // Byte text: the quoted string at the position, viewed where it lies.
  std::string_view ReadQuotedView()
  {
    Expect('"', "quoted string", false);
    std::string_view text = ReadRunUntil('"');
    if (mPastEnd)
      Report("unchecked quoted string");
    else
      Expect('"', "quoted string");
    return text;
  }
  // Byte text: as ReadTextUntil, but the characters are viewed where they
  // lie instead of appended.
  std::string_view ReadRunUntil(char stop)
  {
    // One run: it ends at the stop byte or at the end of the text.
    if (mPastEnd || Is(stop))
      return {};
    // The current character is the byte before the position.
    const U8 *from = mText + mPosition;
    const std::string_view run(reinterpret_cast<const char *>(from - 1), static_cast<size_t>(ScanRun(from, static_cast<U8>(stop)) - from + 1));
    Advance(false);
    return run;
  }
  // Appends the current character and those after it to the text buffer
  // until one with the low byte stop is current or the text is used up, as
  // Advance(false) one at a time would.
  void ReadTextUntil(char stop);

  // The position has reached the end of the text.
  bool AtEnd() const { return mPosition >= mCharCount; }
  // The last character has been consumed as well: nothing is left to parse.
  bool PastEnd() const { return mPastEnd; }
  char16_t GetCurrent() const { return mCurrent; }
  // Markup characters are recognised by their low byte.
  bool Is(char c) const { return (mCurrent & 0xFF) == static_cast<U8>(c); }
  static bool IsWhite(char16_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
  S32 GetLine() const { return mLine; }
  ErrorHandler *GetSink() const { return mSink; }

  // Alerts the sink with the file prefix followed by text.
  void Report(const KVString &text);

  // Where elements gather their text: an element appends from its own start
  // (TextMark), its children append after it and cut the buffer back when
  // they are done. Byte text gathers as bytes, 16-bit text as characters.
  bool IsWide() const { return mWide; }
  size_t TextMark() const { return mWide ? mWideText.size() : mByteText.size(); }
  const std::string &ByteText() const { return mByteText; }
  const std::u16string &WideText() const { return mWideText; }
  void CutText(size_t mark);
  // Appends bytes to the byte text buffer.
  void AppendBytes(std::string_view bytes) { mByteText.append(bytes); }

  // The names of this text, shared by its elements.
  XMLNameTable &Names() { return mNames; }
  // Hands over the text read (a dMalloc block, null when nothing was read);
  // views of it stay valid with the caller.
  void *TakeBuffer();

  // Element nesting; false (reported, reading stopped) past kMaxDepth.
  bool EnterElement()
  {
    if (++mDepth <= kMaxDepth)
      return true;
    ReportTooDeep();
    return false;
  }
  void LeaveElement() { mDepth--; }

private:
  // Zero bytes after the text: a whole word, so that byte text is scanned
  // eight bytes at a time up to its end, and a zero that ends every name.
  static constexpr size_t kPadding = 8;

  char16_t CharAt(S32 index) const;
  void AdvanceAny(bool skipWhite);
  void ReportExpected(char c, const char *description);
  void ReportTooDeep();
  std::string_view ReadWideNameView();
  // Byte text: moves the position from from to the first stop byte (or the
  // end of the text), counting the line ends passed, and returns it.
  const U8 *ScanRun(const U8 *from, U8 stop)
  {
    const U8 *end = mText + mCharCount;
    const U8 *p = from;
    // Eight bytes at a time (the padding after the text covers the
    // last word): the lowest flagged byte is the first that is
    // the stop byte or below 14, which takes in every line end.
    constexpr U64 kOnes = 0x0101010101010101ull;
    constexpr U64 kHighs = 0x8080808080808080ull;
    const U64 stops = kOnes * stop;
    // Indentation first, a byte at a time (the padding stops it).
    while (*p == '\t' || *p == ' ')
      p++;
    for (;;) {
      U64 word;
      std::memcpy(&word, p, 8);
      const U64 x = word ^ stops;
      const U64 flags = (((x - kOnes) & ~x) | ((word - kOnes * 14) & ~word)) & kHighs;
      if (!flags) {
        p += 8;
        if (p >= end) {
          p = end;
          break;
        }
        continue;
      }
      p += std::countr_zero(flags) >> 3;
      if (p >= end) {
        p = end;
        break;
      }
      if (*p == stop)
        break;
      if (*p == '\n' || (*p == '\r' && (p + 1 >= end || p[1] != '\n')))
        mLine++;
      p++;
    }
    mPosition = static_cast<S32>(p - mText);
    return p;
  }
  void StopReading();
  void ReadAll(DataStream *stream, S32 mark);
  // Byte text: appends the current character and the bytes after it up to
  // upto, then advances past them, counting their lines.

  U8 *mText;
  S32 mLength;
  S32 mCharCount;
  // mCharCount for byte text, 0 for 16-bit text.
  S32 mByteCount;
  S32 mPosition;
  S32 mLine;
  ErrorHandler *mSink;
  XMLDecoder *mDecoder;
  char16_t mCurrent;
  bool mWide;
  bool mPastEnd;
  bool mStopped;
  S32 mDepth;
  std::string mName;
  std::string mByteText;
  std::u16string mWideText;
  XMLNameTable mNames;
};

} // namespace KVG
