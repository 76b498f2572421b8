// KVG::ErrorHandler: the error sink of the game's data code (the XML reader
// reports its syntax errors here). The game data application implements it
// with message boxes.
#pragma once

#include "src/kvg/KVString.h"

namespace KVG {

class ErrorHandler {
public:
  // Reports an error, then calls OnFatalError.
  virtual void Error(const KVString &text) = 0;
  // Reports a warning or notice.
  virtual void Alert(const KVString &text) = 0;
  virtual ~ErrorHandler() = default;
  virtual void OnFatalError() {}
};

} // namespace KVG
