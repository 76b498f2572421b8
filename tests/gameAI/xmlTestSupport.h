// Shared pieces of the XML tests: an error sink that records what it is told
// and a parse of an in-memory text through the game's load path.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/Utilities/DataStream.h"
#include "game/Utilities/ErrorHandler.h"
#include "game/Utilities/XMLDocument.h"

class RecordingSink : public KVG::ErrorHandler {
public:
  void Error(const KVG::KVString &text) override
  {
    errors.push_back(text.CStr());
    OnFatalError();
  }
  void Alert(const KVG::KVString &text) override { alerts.push_back(text.CStr()); }
  void OnFatalError() override { fatal++; }

  std::vector<std::string> errors;
  std::vector<std::string> alerts;
  int fatal = 0;
};

inline std::unique_ptr<KVG::XMLDocument> ParseText(const std::string &text, RecordingSink &sink,
                                                  const char *name = "test.xml")
{
  auto document = std::make_unique<KVG::XMLDocument>();
  KVG::DataStream *stream = KVG::OpenMemoryStream(text.data(), static_cast<S32>(text.size()));
  document->Load(name, stream, &sink);
  stream->Close();
  return document;
}

inline std::string Text(const KVG::XMLElement *e) { return e ? e->GetText().CStr() : "<null>"; }
