/*
 * Sends a GET or POST once the TCP connection opens and strips the HTTP framing from the reply.
 * get and post store the request and connect; onConnected builds and sends it and sets the parser
 * to the status line. From then on onReceive decides how many bytes go to the line splitter, and
 * onLine moves the state from status line to headers to body, with a chunk-size line before each
 * chunk. Body lines go on to the parent's onLine.
 */
#include "game/net/httpObject.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(HTTPObject);

namespace {

bool inEscapeSet(U8 c)
{
  // Control bytes, the space and bytes from 128 up, such as those of UTF-8 text, are escaped. c is
  // U8 because a signed char would make the high ones negative.
  if (c <= 32 || c >= 128)
    return true;
  switch (c) {
  case '"':
  case '#':
  case '$':
  case '%':
  case '&':
  case '\'':
  case '+':
  case '-':
  case '_':
  case '~':
    return true;
  default:
    return false;
  }
}

void appendEscaped(std::string &out, const char *begin, const char *end)
{
  static const char kHex[] = "0123456789ABCDEF";
  for (const char *p = begin; p < end; ++p) {
    const U8 c = U8(*p);
    if (inEscapeSet(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
}

S32 hexValue(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

} // namespace

std::string HTTPObject::escape(const char *text)
{
  std::string out;
  appendEscaped(out, text, text + dStrlen(text));
  return out;
}

std::string HTTPObject::escapeForm(const char *text)
{
  // Pairs and their values keep their "&" and "=", and an escape already
  // made ("%" and two hexadecimal digits) passes as given.
  std::string out;
  // hexValue of the terminator is -1, so a "%" at the end stops the test before p[2] is read.
  // "50%" becomes "50%25", while "%41" stays.
  for (const char *p = text; *p; ++p) {
    if (*p == '&' || *p == '=') {
      out += *p;
    } else if (*p == '%' && hexValue(p[1]) >= 0 && hexValue(p[2]) >= 0) {
      out.append(p, 3);
      p += 2;
    } else {
      appendEscaped(out, p, p + 1);
    }
  }
  return out;
}

std::string HTTPObject::buildRequest() const
{
  std::string target = escape(mPath.c_str());
  if (mHasQuery)
    target += "?" + escapeForm(mQuery.c_str());
  // An empty result tells onConnected not to send. The limit applies to the escaped text, where
  // one byte may have become three.
  if (target.size() > MaxRequestText)
    return std::string();
  // The Host header carries no port, and no byte that could end the line.
  std::string host = mHostName.substr(0, mHostName.find(':'));
  for (char c : host) {
    if (U8(c) <= 32)
      return std::string();
  }
  if (!mIsPost)
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
  // Content-Length must count the escaped bytes, so the body is built before the header.
  const std::string body = escapeForm(mPostText.c_str());
  return "POST " + target + " HTTP/1.1\r\nHost: " + host +
         "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// ---- requests ----------------------------------------------------------------------------

void HTTPObject::clearRequest()
{
  mHostName.clear();
  mPath.clear();
  mQuery.clear();
  mHasQuery = false;
}

void HTTPObject::get(const char *host, const char *path, const char *query, bool hasQuery)
{
  clearRequest();
  mSavedLine.clear();
  mHasSavedLine = false;
  mHostName = host;
  mPath = path;
  mHasQuery = hasQuery;
  if (hasQuery)
    mQuery = query;
  mIsPost = false;
  mPostText.clear();
  connect(host);
}

void HTTPObject::post(const char *host, const char *path, const char *query, const char *postText)
{
  get(host, path, query, query[0] != 0);
  // get has just reset both fields, so they must be set after it.
  mIsPost = true;
  mPostText = postText;
}

void HTTPObject::onConnected()
{
  Parent::onConnected();
  const std::string request = buildRequest();
  if (request.empty()) {
    Con::errorf("%s: the request to %s is too long or its host is not valid; not sent.",
                getName() ? getName() : getClassName(), mHostName.c_str());
    disconnect();
    return;
  }
  send(reinterpret_cast<const U8 *>(request.data()), U32(request.size()));
  mParseState = StatusLine;
  mChunked = false;
}

void HTTPObject::onConnectFailed()
{
  clearRequest();
  Parent::onConnectFailed();
}

void HTTPObject::onDisconnect()
{
  clearRequest();
  Parent::onDisconnect();
}

// ---- the response ------------------------------------------------------------------------

U32 HTTPObject::onBodyReceive(const U8 *bytes, U32 length) { return splitLine(bytes, length); }

U32 HTTPObject::onReceive(const U8 *bytes, U32 length)
{
  if (mParseState == Done)
    return length;
  if (mParseState != Body)
    return splitLine(bytes, length);
  // Only mChunkRemaining bytes are passed on, since what follows them is a line break and the next
  // size line.
  if (mChunked && length >= mChunkRemaining) {
    const U32 taken = onBodyReceive(bytes, mChunkRemaining);
    mChunkRemaining -= taken;
    if (mChunkRemaining == 0) {
      // The chunk-size line is read on its own.
      mHasSavedLine = mHasLine;
      mSavedLine.swap(mLineBuffer);
      mLineBuffer.clear();
      mHasLine = false;
      mParseState = ChunkSize;
    }
    return taken;
  }
  const U32 taken = onBodyReceive(bytes, length);
  if (mChunked)
    mChunkRemaining -= taken < mChunkRemaining ? taken : mChunkRemaining;
  return taken;
}

bool HTTPObject::onLine(const char *line)
{
  switch (mParseState) {
  case StatusLine:
    mParseState = Headers;
    return true;
  case Headers:
    if (!dStricmp(line, "transfer-encoding: chunked"))
      mChunked = true;
    else if (!line[0])
      mParseState = mChunked ? ChunkSize : Body;
    return true;
  case ChunkSize: {
    // The blank line is the break that follows a chunk's data.
    if (!line[0])
      return true;
    U32 size = 0;
    // Parsing stops at the first character that is not a hexadecimal digit, so "1A;x" gives 26. A
    // line with no digit gives 0, which ends the body just as the last chunk does.
    for (const char *p = line; hexValue(*p) >= 0; ++p) {
      // Sizes past what a 32-bit count holds end the body.
      if (size > 0x0FFFFFFFu) {
        size = 0;
        break;
      }
      size = size * 16 + U32(hexValue(*p));
    }
    if (mHasSavedLine) {
      mLineBuffer.swap(mSavedLine);
      mSavedLine.clear();
      mHasLine = true;
      mHasSavedLine = false;
    }
    if (size > 0) {
      mParseState = Body;
      mChunkRemaining = size;
      return true;
    }
    mParseState = Done;
    // Text without a closing line break would otherwise never be reported. It moves to a local
    // first, so the buffer is already empty when the parent handles it.
    if (mHasLine) {
      std::string last;
      last.swap(mLineBuffer);
      mHasLine = false;
      Parent::onLine(last.c_str());
    }
    return true;
  }
  default:
    return Parent::onLine(line);
  }
}

// ---- script methods ----------------------------------------------------------------------

ConsoleMethod(HTTPObject, get, void, 4, 5, "") { object->get(argv[2], argv[3], argc > 4 ? argv[4] : "", argc > 4); }

ConsoleMethod(HTTPObject, post, void, 6, 6, "") { object->post(argv[2], argv[3], argv[4], argv[5]); }
