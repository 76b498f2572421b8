// Feeds any bytes to the XML reader through the game's load path, then puts
// the tree into a settings tree, resolves its "_extends" links and looks up
// paths taken from the tree itself; the strict entry point sees the same bytes.
#include <cstddef>
#include <cstdint>

#include "game/Utilities/DataStream.h"
#include "game/Utilities/ErrorHandler.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/XMLDocument.h"
#include "game/Utilities/XMLSettings.h"

namespace {

class CountingSink : public KVG::ErrorHandler {
public:
  void Error(const KVG::KVString &) override { count++; }
  void Alert(const KVG::KVString &) override { count++; }
  int count = 0;
};

void Walk(const KVG::XMLSettings &settings, const KVG::XMLElement *e, int depth)
{
  if (depth > 8)
    return;
  KVG::XMLElement::ChildIterator it(e);
  while (it.HasMore()) {
    const KVG::XMLElement *child = it.Next();
    settings.FindElement(child->GetPath());
    settings.FindElement(child->GetText());
    child->GetInt();
    child->GetFloat();
    child->GetBool();
    Walk(settings, child, depth + 1);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > (1u << 20))
    return 0;
  CountingSink sink;
  {
    KVG::XMLSettings settings(&sink);
    KVG::XMLDocument document;
    KVG::DataStream *stream = KVG::OpenMemoryStream(data, static_cast<S32>(size));
    document.Load("fuzz.xml", stream, &sink);
    stream->Close();
    settings.AddDocument(document);
    settings.ResolveExtends(settings.GetRoot());
    Walk(settings, settings.GetRoot(), 0);
    settings.GetElement("a/b");
  }
  try {
    delete KVG::XMLDocument::ParseBuffer("fuzz.xml", data, static_cast<S32>(size));
  } catch (KVG::Exception *e) {
    delete e;
  }
  return 0;
}
