/*
 * Turns a stream into a tree of elements, passing itself along as the shared context of the parse:
 * the elements fetch the reader, sink, header and arena from it. Load clears the reader and arena
 * at its end, so the names table can be asked for only while it runs. The strict entry points run
 * Load with a sink of their own, then either throw its first report or detach the finished tree
 * from it.
 */
#include "game/Utilities/XMLDocument.h"

#include "game/Utilities/ErrorHandler.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/XMLArena.h"
#include "game/Utilities/XMLReader.h"

namespace KVG {

namespace {

// Keeps the first report of a strict parse.
class FirstErrorSink : public ErrorHandler {
public:
  void Error(const KVString &text) override
  {
    Keep(text);
    OnFatalError();
  }
  void Alert(const KVString &text) override { Keep(text); }

  bool mFailed = false;
  KVString mFirst;

private:
  void Keep(const KVString &text)
  {
    if (!mFailed)
      mFirst = text;
    mFailed = true;
  }
};

} // namespace

XMLDocument::XMLDocument()
    : mReader(nullptr), mHeader(new XMLElement("XML Settings")), mSink(nullptr), mTop(nullptr), mArena(nullptr)
{
}

XMLNameTable &XMLDocument::GetNames() const { return mArena ? mArena->Names() : mReader->Names(); }

XMLDocument::~XMLDocument()
{
  delete mReader;
  delete mHeader;
  delete mTop;
}

bool XMLDocument::Load(const KVString &fileName, DataStream *stream, ErrorHandler *sink)
{
  if (!stream)
    return false;
  XMLFilePrefix() = fileName + "\n";
  mSink = sink;
  delete mReader;
  mReader = new XMLReader(stream, sink, fileName);
  mReader->Advance(true);
  // Parsing an element starts behind its '<', so the first one is consumed here, as ParseContent
  // does for each child.
  mReader->Expect('<', "xml file start");

  delete mHeader;
  mHeader = new XMLElement("XML Settings");
  mHeader->SetOwner(sink);
  delete mTop;
  // The tree's elements, texts and names go to one arena, which then lives
  // with them; byte texts may lie in the text read, which it keeps.
  mArena = XMLArena::Make();
  // MakeParsed asks the document for its arena, so the arena has to be in place first.
  mTop = XMLElement::MakeParsed(*this);
  mArena->SetRoot(mTop);
  mTop->Parse(*this, false);
  // Wide texts were copied out of the reader, so only byte text needs its buffer kept; it must be
  // taken before the reader is deleted.
  if (!mReader->IsWide())
    mArena->AdoptBuffer(mReader->TakeBuffer());
  mArena = nullptr;

  delete mReader;
  mReader = nullptr;
  return true;
}

XMLElement *XMLDocument::TakeTopElement()
{
  XMLElement *top = mTop;
  mTop = nullptr;
  return top;
}

XMLDocument *XMLDocument::ParseStrict(const KVString &name, DataStream *stream, const char *function)
{
  FirstErrorSink sink;
  XMLDocument *document = new XMLDocument;
  document->Load(name, stream, &sink);
  stream->Close();
  if (sink.mFailed) {
    delete document;
    KVG_THROW(function, sink.mFirst, kCodeMalformed);
  }
  // The sink dies here; the elements keep no pointer to it.
  document->mSink = nullptr;
  document->mHeader->SetOwnerOfTree(nullptr);
  if (document->mTop)
    document->mTop->SetOwnerOfTree(nullptr);
  return document;
}

XMLDocument *XMLDocument::ParseBuffer(const KVString &name, const void *data, S32 size)
{
  return ParseStrict(name, OpenMemoryStream(data, size), "KVG::XMLDocument::ParseBuffer");
}

XMLDocument *XMLDocument::ParseFile(const KVString &path)
{
  DataStream *stream = OpenLooseFileStream(path);
  if (!stream)
    KVG_THROW("KVG::XMLDocument::ParseFile", KVString("Cannot open ") + path + " for reading.", kCodeFileNotOpened);
  return ParseStrict(path, stream, "KVG::XMLDocument::ParseFile");
}

} // namespace KVG
