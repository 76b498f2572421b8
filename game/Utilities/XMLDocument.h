// KVG::XMLDocument: one parsed XML file, its header element ("XML Settings"
// unless the file has a header) and its top element.
//
// Load parses as the game data layer does: syntax errors go to the error sink
// and the tree keeps whatever was parsed. ParseBuffer and ParseFile are the
// strict entry points: a document with any error is not given out; they
// throw a KVG::Exception carrying the first error instead.
#pragma once

#include "game/Utilities/DataStream.h"
#include "game/Utilities/XMLElement.h"

namespace KVG {

class ErrorHandler;
class XMLArena;
class XMLReader;

class XMLDocument {
public:
  // Exception codes of the strict entry points.
  static constexpr S32 kCodeFileNotOpened = 10;
  static constexpr S32 kCodeMalformed = 14;

  XMLDocument();
  ~XMLDocument();
  XMLDocument(const XMLDocument &) = delete;
  XMLDocument &operator=(const XMLDocument &) = delete;

  // False only when there is no stream; errors are reported, not returned.
  bool Load(const KVString &fileName, DataStream *stream, ErrorHandler *sink);

  // The name is used in messages. The elements of the result have no owner.
  static XMLDocument *ParseBuffer(const KVString &name, const void *data, S32 size);
  static XMLDocument *ParseFile(const KVString &path);

  XMLElement *GetHeader() const { return mHeader; }
  XMLElement *GetTopElement() const { return mTop; }
  // Hands the top element over to the caller; the document no longer has one.
  XMLElement *TakeTopElement();
  XMLReader *GetReader() const { return mReader; }
  ErrorHandler *GetSink() const { return mSink; }
  // During Load: the arena of the parse (null where there is none) and the
  // table its names come from.
  XMLArena *GetArena() const { return mArena; }
  XMLNameTable &GetNames() const;

private:
  static XMLDocument *ParseStrict(const KVString &name, DataStream *stream, const char *function);

  XMLReader *mReader;
  XMLElement *mHeader;
  ErrorHandler *mSink;
  XMLElement *mTop;
  XMLArena *mArena;
};

} // namespace KVG
