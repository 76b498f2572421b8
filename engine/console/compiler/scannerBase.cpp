/*
 * Turns script text into tokens, one for each call of scan(). It skips white space and comments,
 * then scanToken() chooses a routine by the first character; the routines look ahead with at() and
 * move mPos only past what they take. at() releases the text piece by piece through pull() and
 * gives -1 at the end, which the character tests reject, so their loops stop there by themselves.
 * setScanBuffer() supplies the text, and restart() rewinds over the same text.
 */
#include "console/compiler/scannerBase.h"

#include <cstdlib>

#include "console/compiler/compiler.h"
#include "console/core/escapeSequences.h"
#include "core/stringTable.h"
#include "platform/platform.h"

namespace {
// Upper bound on the bytes one pull() releases; a line break ends a piece sooner.
const U32 kPieceSize = 8192;

bool isDigit(S32 c) { return c >= '0' && c <= '9'; }
bool isHexDigit(S32 c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isIdentStart(S32 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdentChar(S32 c) { return isIdentStart(c) || isDigit(c); }

// Needs a hex digit. Setting bit 0x20 folds upper case to lower, so 'F' becomes 'f' and gives 5 +
// 10 = 15.
S32 hexDigitValue(S32 c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// The keywords of both syntaxes; "switch$" is matched apart.
const ScannerBase::Keyword kCommonKeywords[] = {
  {"or", Tok::CaseOr, 0},         {"break", Tok::Break, 0},   {"return", Tok::Return, 0},
  {"else", Tok::Else, 0},         {"while", Tok::While, 0},   {"do", Tok::Do, 0},
  {"if", Tok::If, 0},             {"for", Tok::For, 0},       {"continue", Tok::Continue, 0},
  {"function", Tok::Function, 0}, {"new", Tok::New, 0},       {"datablock", Tok::Datablock, 0},
  {"case", Tok::Case, 0},         {"switch", Tok::Switch, 0}, {"default", Tok::Default, 0},
  {"package", Tok::Package, 0},   {"true", Tok::IntConst, 1}, {"false", Tok::IntConst, 0},
  {"NL", Tok::Cat, '\n'},         {"TAB", Tok::Cat, '\t'},    {"SPC", Tok::Cat, ' '},
};

const ScannerBase::Keyword *findKeyword(std::span<const ScannerBase::Keyword> keywords, const char *word, U32 len)
{
  // The word is not null-terminated, so the lengths must agree first; otherwise "d" would match
  // the start of "do".
  for (const ScannerBase::Keyword &k : keywords)
    if (dStrlen(k.word) == len && !dStrncmp(word, k.word, len))
      return &k;
  return nullptr;
}
} // namespace

void ScannerBase::setScanBuffer(const char *text, const char *fileName)
{
  // Only the pointer is kept, so the text must outlive the scanning. A null text scans as an empty
  // one.
  mBuffer = text ? text : "";
  mFileName = fileName;
  restart();
}

void ScannerBase::restart()
{
  mPos = 0;
  mReadEnd = 0;
  mLine = 1;
  mInputDone = false;
  mEnded = false;
}

// Moves mReadEnd past the next line, or past kPieceSize bytes of a longer one. False means no byte
// was added.
bool ScannerBase::pull()
{
  if (mInputDone)
    return false;
  U32 n = 0;
  while (n < kPieceSize) {
    U8 b = static_cast<U8>(mBuffer[mReadEnd]);
    // A byte of 0 or 255 ends the input and stays unread. Bytes counted before it still make this
    // call succeed; the next one fails through mInputDone.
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

// The byte at any position, pulling more text as needed, or -1 past the end. Bytes come back
// unsigned, so one above 127 can't be mistaken for the end.
S32 ScannerBase::at(U32 pos)
{
  while (pos >= mReadEnd)
    if (!pull())
      return -1;
  return static_cast<U8>(mBuffer[pos]);
}

Token ScannerBase::scan()
{
  Token tok;
  for (;;) {
    S32 c = skipSpace();
    // Taken after the white space and again after each comment, so it is the line on which the
    // token starts.
    tok.line = mLine;
    if (c < 0) {
      tok.type = Tok::End;
      return tok;
    }
    if (!skipComment(c)) {
      scanToken(c, tok);
      return tok;
    }
  }
}

S32 ScannerBase::skipSpace()
{
  for (;;) {
    // mEnded hides whatever text remains, so after a malformed escape every later scan() also
    // gives Tok::End.
    S32 c = mEnded ? -1 : at(mPos);
    switch (c) {
    case '\n':
      ++mLine;
      [[fallthrough]];
    case ' ': case '\t': case '\v': case '\f': case '\r':
      ++mPos;
      break;
    default:
      return c;
    }
  }
}

// Stops at the line break without taking it, because skipSpace() is what counts the line.
void ScannerBase::skipToLineEnd()
{
  for (S32 c = at(mPos); c >= 0 && c != '\n'; c = at(mPos))
    ++mPos;
}

// Finds the end of a variable name from a position inside it. "$a::b" is one name, while in "$a :
// $b" and "$a:" the name stops before the colon.
U32 ScannerBase::varTailEnd(U32 pos)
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

// Returns pos unchanged when no complete exponent starts there: "e+5" is taken whole, but "e+" is
// left for the following tokens.
U32 ScannerBase::exponentEnd(U32 pos)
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

StringTableEntry ScannerBase::intern(U32 start, U32 end)
{
  U32 len = end - start;
  // insertn() takes a length and can read straight from the buffer. A longer name is copied first,
  // because insert() needs a terminated string.
  if (len <= 255)
    return StringTable->insertn(mBuffer + start, static_cast<S32>(len));
  char *copy = static_cast<char *>(Compiler::consoleAlloc(len + 1));
  dMemcpy(copy, mBuffer + start, len);
  copy[len] = 0;
  return StringTable->insert(copy);
}

void ScannerBase::scanToken(S32 c, Token &tok)
{
  if (c == '"' || c == '\'') {
    // For an unterminated literal only the quote becomes the illegal token; scanning goes on with
    // the character after it.
    if (!scanQuoted(c, tok)) {
      tok.type = Tok::Illegal;
      ++mPos;
    }
  } else if (isDigit(c) || (c == '.' && mLeadingDotNumbers && isDigit(at(mPos + 1)))) {
    // Numbers are tried before operators, or the "." of ".5" would be taken as a field access.
    scanNumber(tok);
  } else if (isIdentStart(c)) {
    scanWord(tok);
  } else if (c == '$' || c == '%') {
    scanVariable(c, tok);
  } else if (!scanOperator(c, tok)) {
    ++mPos;
    tok.type = Tok::Illegal;
  }
}

// A literal between quotes: no line breaks, a backslash escapes any byte
// but a line break. False (nothing consumed) when unterminated.
bool ScannerBase::scanQuoted(S32 quote, Token &tok)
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
      // Stepping over both characters keeps an escaped quote from closing the literal.
      end += 2;
    } else {
      ++end;
    }
  }
  // Without the quotes: for "ab" at position 0, end is 3 and len is 2.
  U32 len = end - mPos - 1;
  char *text = static_cast<char *>(Compiler::consoleAlloc(len + 1));
  dMemcpy(text, mBuffer + mPos + 1, len);
  text[len] = 0;
  mPos = end + 1;
  tok.type = quote == '"' ? Tok::StrConst : Tok::TagConst;
  tok.value.str = text;
  // Escapes are collapsed in place, which is why the literal was copied out of the script buffer
  // first.
  if (!collapseEscapeSequences(text)) {
    // A malformed escape ends the input here.
    mEnded = true;
    tok.type = Tok::End;
  }
  return true;
}

// Hexadecimal and decimal integers, and floats: digits "." digits or digits
// with an exponent ("1." is 1 and "."), at a digit or a "." before one.
void ScannerBase::scanNumber(Token &tok)
{
  U32 start = mPos;
  // A digit must follow the "x"; otherwise "0x" scans as the integer 0 and then a word starting
  // with "x".
  if (at(mPos) == '0' && (at(mPos + 1) == 'x' || at(mPos + 1) == 'X') && isHexDigit(at(mPos + 2))) {
    U32 end = mPos + 2;
    U32 value = 0;
    // Unsigned arithmetic wraps on overflow and keeps the low 32 bits. 0x1F gives 1 * 16 + 15 =
    // 31, and 0xFFFFFFFF becomes -1 once stored as S32.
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
  // Requiring a digit after the dot leaves "1.field" as the integer 1, a dot and a word.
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

void ScannerBase::scanWord(Token &tok)
{
  U32 end = mPos + 1;
  while (isIdentChar(at(end)))
    ++end;
  U32 len = end - mPos;
  const char *word = mBuffer + mPos;
  // "$" is not a name character, so the word ends before it and the keyword tables could not match
  // "switch$".
  if (len == 6 && !dStrncmp(word, "switch", 6) && at(end) == '$') {
    mPos = end + 1;
    tok.type = Tok::SwitchStr;
    return;
  }
  // The syntax's own keywords are searched first, so they would win over a common one with the
  // same spelling.
  const Keyword *k = findKeyword(mKeywords, word, len);
  if (!k)
    k = findKeyword(kCommonKeywords, word, len);
  if (k) {
    mPos = end;
    tok.type = k->type;
    // Tells apart words that share a token type: "true" and "false" are integers 1 and 0, and NL,
    // TAB and SPC are Tok::Cat with their character.
    tok.value.i = k->value;
    return;
  }
  tok.type = Tok::Ident;
  tok.value.name = intern(mPos, end);
  mPos = end;
}

// Variables, and the operators that share their first character.
void ScannerBase::scanVariable(S32 c, Token &tok)
{
  S32 c1 = at(mPos + 1);
  if (c1 == '=') {
    tok.type = c == '$' ? Tok::StrEq : Tok::ModAsn;
    mPos += 2;
    return;
  }
  // A name right after "%" always makes a variable, so "5 %b" holds the variable "%b" and no
  // modulo operator.
  if (isIdentStart(c1)) {
    U32 end = varTailEnd(mPos + 2);
    tok.type = Tok::Var;
    // The interned name keeps its leading "$" or "%".
    tok.value.name = intern(mPos, end);
    mPos = end;
    return;
  }
  if (isDigit(c1)) {
    U32 end = mPos + 1;
    while (isDigit(at(end)))
      ++end;
    if (isIdentStart(at(end))) {
      // $1abc: no rule but the illegal one matches it whole.
      mPos = varTailEnd(end + 1);
      tok.type = Tok::Illegal;
      return;
    }
  }
  // Takes just the one character: "%1" becomes the modulo operator and then the number 1, while
  // "$1" starts with an illegal token.
  tok.type = c == '%' ? S32('%') : S32(Tok::Illegal);
  ++mPos;
}

// Operators of one to three characters; false for a character no operator
// starts with.
bool ScannerBase::scanOperator(S32 c, Token &tok)
{
  S32 c1 = at(mPos + 1);
  // Zero means no match of that length. The longest operator wins, so ">>=" is not split into ">>"
  // and "=".
  S32 two = 0, three = 0;
  switch (c) {
  case '=': two = c1 == '=' ? Tok::Eq : 0; break;
  case '!':
    // "!" needs all of "$=" behind it to be Tok::StrNe; in "!$a" it stays a single operator before
    // a variable.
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
  // A single character is its own token type. "%" is absent because scanToken() sends it to
  // scanVariable().
  switch (c) {
  case '@':
    ++mPos;
    tok.type = Tok::Cat;
    // Zero marks a plain join, as opposed to NL, TAB and SPC, which carry a character.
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

const char *tokenName(S32 type)
{
  // Shared by all calls: the name of a single-character token lasts only until the next such call,
  // so copy it before asking for another.
  static char single[2];
  if (type > 0 && type < 256) {
    single[0] = static_cast<char>(type);
    single[1] = 0;
    return single;
  }
  switch (type) {
  case Tok::End: return "end of input";
  case Tok::Ident: return "identifier";
  case Tok::Var: return "variable";
  case Tok::IntConst: return "int_literal";
  case Tok::FltConst: return "float_literal";
  case Tok::StrConst: return "string_literal";
  case Tok::TagConst: return "tag_literal";
  case Tok::Illegal: return "illegal token";
  case Tok::Eq: return "==";
  case Tok::Ne: return "!=";
  case Tok::Ge: return ">=";
  case Tok::Le: return "<=";
  case Tok::AndAnd: return "&&";
  case Tok::OrOr: return "||";
  case Tok::ColonColon: return "::";
  case Tok::MinusMinus: return "--";
  case Tok::PlusPlus: return "++";
  case Tok::StrEq: return "$=";
  case Tok::StrNe: return "!$=";
  case Tok::Shl: return "<<";
  case Tok::Shr: return ">>";
  case Tok::PlusAsn: return "+=";
  case Tok::MinusAsn: return "-=";
  case Tok::MulAsn: return "*=";
  case Tok::DivAsn: return "/=";
  case Tok::ModAsn: return "%=";
  case Tok::AndAsn: return "&=";
  case Tok::XorAsn: return "^=";
  case Tok::OrAsn: return "|=";
  case Tok::ShlAsn: return "<<=";
  case Tok::ShrAsn: return ">>=";
  case Tok::Cat: return "concatenation";
  case Tok::CaseOr: return "or";
  case Tok::Break: return "break";
  case Tok::Return: return "return";
  case Tok::Else: return "else";
  case Tok::While: return "while";
  case Tok::Do: return "do";
  case Tok::If: return "if";
  case Tok::For: return "for";
  case Tok::Continue: return "continue";
  case Tok::Function: return "function";
  case Tok::New: return "new";
  case Tok::Datablock: return "datablock";
  case Tok::Case: return "case";
  case Tok::SwitchStr: return "switch$";
  case Tok::Switch: return "switch";
  case Tok::Default: return "default";
  case Tok::Package: return "package";
  case Tok::Namespace: return "namespace";
  default: return "?";
  }
}
