// HTTPObject: a TCPObject that fetches one document with HTTP/1.1 and hands
// its body to scripts line by line through "onLine". The status line and the
// headers are consumed here; a chunked body is de-chunked.
//
// Script: get(host, path [, query]) sends a GET; post(host, path, query,
// text) sends a POST whose body is the text as a form. The host text may end
// in ":port" (80 for a web server; without one 28000). Path bytes outside
// the plain set are sent as %XX; in the query and the form the separators
// '&' and the first '=' of each pair stay, each name and value is escaped
// whole, so '&', '%', '+' and '=' inside a value arrive as themselves.
#pragma once

#include <string>

#include "game/net/tcpObject.h"

class HTTPObject : public TCPObject {
  typedef TCPObject Parent;

public:
  enum ParseState { StatusLine = 0, Headers = 1, ChunkSize = 2, Body = 3, Done = 4 };
  // Request paths and queries, escaped, of at most this many characters.
  enum { MaxRequestText = 8191 };

  DECLARE_CONOBJECT(HTTPObject);

  // get keeps an empty query (the path then ends in "?"); post drops it.
  void get(const char *host, const char *path, const char *query, bool hasQuery);
  void post(const char *host, const char *path, const char *query, const char *postText);

  U32 onReceive(const U8 *bytes, U32 length) override;
  bool onLine(const char *line) override;
  void onConnected() override;
  void onConnectFailed() override;
  void onDisconnect() override;
  virtual U32 onBodyReceive(const U8 *bytes, U32 length);

  // Each byte of the escape set as "%XX".
  static std::string escape(const char *text);
  // A query or form text: "&", "=" and escapes already made ("%XX") pass,
  // every other byte as escape() has it.
  static std::string escapeForm(const char *text);
  // The request as sent; empty when the path and query are too long.
  std::string buildRequest() const;

  S32 getParseState() const { return mParseState; }

private:
  void clearRequest();

  S32 mParseState = StatusLine;
  bool mChunked = false;
  U32 mChunkRemaining = 0;
  std::string mHostName;
  std::string mPath;
  bool mHasQuery = false;
  std::string mQuery;
  bool mIsPost = false;
  std::string mPostText;
  // An incomplete body line parked while a chunk-size line is read.
  bool mHasSavedLine = false;
  std::string mSavedLine;
};
