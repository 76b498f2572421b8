#include "console/compiler/basScanner.h"

#include <cstdlib>

#include "console/compiler/compiler.h"
#include "console/core/escapeSequences.h"
#include "core/stringTable.h"
#include "platform/platform.h"

namespace {
const U32 kPieceSize = 8192;

bool isDigit(S32 c) { return c >= '0' && c <= '9'; }
bool isHexDigit(S32 c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isIdentStart(S32 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdentChar(S32 c) { return isIdentStart(c) || isDigit(c); }

S32 hexDigitValue(S32 c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

struct Keyword {
  const char *word;
  S32 type;
  S32 value; // for true/false and the concatenation words
};

// Case-sensitive whole words. "switch$" is matched apart.
const Keyword kKeywords[] = {
  {"or", Tok::CaseOr, 0},          {"break", Tok::Break, 0},         {"return", Tok::Return, 0},
  {"else", Tok::Else, 0},          {"while", Tok::While, 0},         {"if", Tok::If, 0},
  {"then", BasTok::Then, 0},       {"do", Tok::Do, 0},               {"begin", Tok::Do, 0},
  {"end", BasTok::EndBlock, 0},    {"for", Tok::For, 0},             {"cfor", BasTok::Cfor, 0},
  {"to", BasTok::To, 0},           {"step", BasTok::Step, 0},        {"continue", Tok::Continue, 0},
  {"function", Tok::Function, 0},  {"sub", Tok::Function, 0},        {"new", Tok::New, 0},
  {"datablock", Tok::Datablock, 0}, {"case", Tok::Case, 0},          {"switch", Tok::Switch, 0},
  {"default", Tok::Default, 0},    {"package", Tok::Package, 0},
  {"true", Tok::IntConst, 1},      {"false", Tok::IntConst, 0},
  {"NL", Tok::Cat, '\n'},          {"TAB", Tok::Cat, '\t'},          {"SPC", Tok::Cat, ' '},
};
} // namespace

void BasScanner::setScanBuffer(const char *text, const char *fileName)
{
  mBuffer = text ? text : "";
  mFileName = fileName;
  restart();
}

void BasScanner::restart()
{
  mPos = 0;
  mReadEnd = 0;
  mLine = 1;
  mInputDone = false;
  mEnded = false;
}

bool BasScanner::pull()
{
  if (mInputDone)
    return false;
  U32 n = 0;
  while (n < kPieceSize) {
    U8 b = static_cast<U8>(mBuffer[mReadEnd]);
    if (b == 0 || b == 255) {
      mInputDone = true;
      break;
    }
    ++mReadEnd;
    ++n;
    if (b == '\n')
      break;
  }
  return n > 0;
}

S32 BasScanner::at(U32 pos)
{
  while (pos >= mReadEnd)
    if (!pull())
      return -1;
  return static_cast<U8>(mBuffer[pos]);
}

U32 BasScanner::varTailEnd(U32 pos)
{
  for (;;) {
    S32 c = at(pos);
    if (isIdentChar(c)) {
      ++pos;
    } else if (c == ':') {
      // A run of colons belongs to the name only when a name character follows.
      U32 end = pos;
      while (at(end) == ':')
        ++end;
      if (!isIdentChar(at(end)))
        return pos;
      pos = end;
    } else {
      return pos;
    }
  }
}

U32 BasScanner::exponentEnd(U32 pos)
{
  S32 c = at(pos);
  if (c != 'e' && c != 'E')
    return pos;
  U32 end = pos + 1;
  if (at(end) == '+' || at(end) == '-')
    ++end;
  if (!isDigit(at(end)))
    return pos;
  while (isDigit(at(end)))
    ++end;
  return end;
}

StringTableEntry BasScanner::intern(U32 start, U32 end)
{
  U32 len = end - start;
  if (len <= 255)
    return StringTable->insertn(mBuffer + start, static_cast<S32>(len));
  char *copy = static_cast<char *>(Compiler::consoleAlloc(len + 1));
  dMemcpy(copy, mBuffer + start, len);
  copy[len] = 0;
  return StringTable->insert(copy);
}

void BasScanner::skipToLineEnd()
{
  for (S32 c = at(mPos); c >= 0 && c != '\n'; c = at(mPos))
    ++mPos;
}

// A literal between quotes: no line breaks, a backslash escapes any byte but
// a line break. False (nothing consumed) when unterminated.
bool BasScanner::scanQuoted(S32 quote, Token &tok)
{
  U32 end = mPos + 1;
  for (;;) {
    S32 c = at(end);
    if (c < 0 || c == '\n' || c == '\r')
      return false;
    if (c == quote)
      break;
    if (c == '\\') {
      S32 e = at(end + 1);
      if (e < 0 || e == '\n')
        return false;
      end += 2;
    } else {
      ++end;
    }
  }
  U32 len = end - mPos - 1;
  char *text = static_cast<char *>(Compiler::consoleAlloc(len + 1));
  dMemcpy(text, mBuffer + mPos + 1, len);
  text[len] = 0;
  mPos = end + 1;
  tok.type = quote == '"' ? Tok::StrConst : Tok::TagConst;
  tok.value.str = text;
  if (!collapseEscapeSequences(text)) {
    mEnded = true;
    tok.type = Tok::End;
  }
  return true;
}

// Hexadecimal and decimal integers, and floats: digits "." digits or digits
// with an exponent ("1." is 1 and "."). Called at a digit.
void BasScanner::scanNumber(Token &tok)
{
  U32 start = mPos;
  if (at(mPos) == '0' && (at(mPos + 1) == 'x' || at(mPos + 1) == 'X') && isHexDigit(at(mPos + 2))) {
    U32 end = mPos + 2;
    U32 value = 0;
    while (isHexDigit(at(end)))
      value = value * 16 + static_cast<U32>(hexDigitValue(at(end++)));
    mPos = end;
    tok.type = Tok::IntConst;
    tok.value.i = static_cast<S32>(value);
    return;
  }
  U32 end = start;
  while (isDigit(at(end)))
    ++end;
  bool isFloat = false;
  if (at(end) == '.' && isDigit(at(end + 1))) {
    end += 1;
    while (isDigit(at(end)))
      ++end;
    isFloat = true;
  }
  U32 expEnd = exponentEnd(end);
  if (expEnd != end) {
    end = expEnd;
    isFloat = true;
  }
  mPos = end;
  if (isFloat) {
    tok.type = Tok::FltConst;
    tok.value.f = std::strtod(mBuffer + start, nullptr);
  } else {
    tok.type = Tok::IntConst;
    tok.value.i = dAtoi(mBuffer + start);
  }
}

// Keywords, the concatenation words and identifiers. Called at a letter or
// underscore.
void BasScanner::scanWord(Token &tok)
{
  U32 end = mPos + 1;
  while (isIdentChar(at(end)))
    ++end;
  U32 len = end - mPos;
  const char *word = mBuffer + mPos;
  if (len == 6 && !dStrncmp(word, "switch", 6) && at(end) == '$') {
    mPos = end + 1;
    tok.type = Tok::SwitchStr;
    return;
  }
  for (const Keyword &k : kKeywords) {
    if (dStrlen(k.word) == len && !dStrncmp(word, k.word, len)) {
      mPos = end;
      tok.type = k.type;
      tok.value.i = k.value;
      return;
    }
  }
  tok.type = Tok::Ident;
  tok.value.name = intern(mPos, end);
  mPos = end;
}

// Operators of one to three characters; false for a character no operator
// starts with.
bool BasScanner::scanOperator(S32 c, Token &tok)
{
  S32 c1 = at(mPos + 1);
  S32 two = 0, three = 0;
  switch (c) {
  case '=': two = c1 == '=' ? Tok::Eq : 0; break;
  case '!':
    if (c1 == '=')
      two = Tok::Ne;
    else if (c1 == '$' && at(mPos + 2) == '=')
      three = Tok::StrNe;
    break;
  case '>':
  case '<':
    if (c1 == c) {
      if (at(mPos + 2) == '=')
        three = c == '>' ? Tok::ShrAsn : Tok::ShlAsn;
      else
        two = c == '>' ? Tok::Shr : Tok::Shl;
    } else if (c1 == '=') {
      two = c == '>' ? Tok::Ge : Tok::Le;
    }
    break;
  case '&': two = c1 == '&' ? Tok::AndAnd : c1 == '=' ? Tok::AndAsn : 0; break;
  case '|': two = c1 == '|' ? Tok::OrOr : c1 == '=' ? Tok::OrAsn : 0; break;
  case ':': two = c1 == ':' ? Tok::ColonColon : 0; break;
  case '-': two = c1 == '-' ? Tok::MinusMinus : c1 == '=' ? Tok::MinusAsn : 0; break;
  case '+': two = c1 == '+' ? Tok::PlusPlus : c1 == '=' ? Tok::PlusAsn : 0; break;
  case '*': two = c1 == '=' ? Tok::MulAsn : 0; break;
  case '/': two = c1 == '=' ? Tok::DivAsn : 0; break;
  case '^': two = c1 == '=' ? Tok::XorAsn : 0; break;
  default: break;
  }
  if (three || two) {
    mPos += three ? 3 : 2;
    tok.type = three ? three : two;
    return true;
  }
  switch (c) {
  case '@':
    ++mPos;
    tok.type = Tok::Cat;
    tok.value.ch = 0;
    return true;
  case '?': case '[': case ']': case '(': case ')': case '+': case '-': case '*': case '/': case '<':
  case '>': case '|': case '.': case '!': case ':': case ';': case '{': case '}': case ',': case '&':
  case '^': case '~': case '=':
    ++mPos;
    tok.type = c;
    return true;
  default:
    return false;
  }
}

Token BasScanner::scan()
{
  Token tok;
  for (;;) {
    tok.line = mLine;
    S32 c = mEnded ? -1 : at(mPos);
    if (c < 0) {
      tok.type = Tok::End;
      return tok;
    }
    switch (c) {
    case ' ': case '\t': case '\v': case '\f': case '\r':
      ++mPos;
      continue;
    case '\n':
      ++mPos;
      ++mLine;
      continue;
    case '"':
    case '\'':
      if (scanQuoted(c, tok))
        return tok;
      tok.type = Tok::Illegal;
      ++mPos;
      return tok;
    default:
      break;
    }

    if (c == '/' && at(mPos + 1) == '/') {
      skipToLineEnd();
      continue;
    }
    // "rem" and a blank starts a comment; "rem" alone or a longer word is not one.
    if (c == 'r' && at(mPos + 1) == 'e' && at(mPos + 2) == 'm' && (at(mPos + 3) == ' ' || at(mPos + 3) == '\t')) {
      skipToLineEnd();
      continue;
    }
    if (isDigit(c)) {
      scanNumber(tok);
      return tok;
    }
    if (isIdentStart(c)) {
      scanWord(tok);
      return tok;
    }

    // Variables, and the operators that share their first character.
    if (c == '$' || c == '%') {
      S32 c1 = at(mPos + 1);
      if (c1 == '=') {
        tok.type = c == '$' ? Tok::StrEq : Tok::ModAsn;
        mPos += 2;
        return tok;
      }
      if (isIdentStart(c1)) {
        U32 end = varTailEnd(mPos + 2);
        tok.type = Tok::Var;
        tok.value.name = intern(mPos, end);
        mPos = end;
        return tok;
      }
      if (isDigit(c1)) {
        U32 end = mPos + 1;
        while (isDigit(at(end)))
          ++end;
        if (isIdentStart(at(end))) {
          mPos = varTailEnd(end + 1);
          tok.type = Tok::Illegal;
          return tok;
        }
      }
      tok.type = c == '%' ? S32('%') : S32(Tok::Illegal);
      ++mPos;
      return tok;
    }

    if (scanOperator(c, tok))
      return tok;
    ++mPos;
    tok.type = Tok::Illegal;
    return tok;
  }
}
