// KVG::KVStringTokenizer: splits a byte string at any of a set of delimiter
// bytes. Runs of delimiters and delimiters at either end give no empty tokens.
#pragma once

#include "src/kvg/KVString.h"
#include "src/kvg/List.h"

namespace KVG {

class KVStringTokenizer {
public:
  KVStringTokenizer(const KVString &text, const KVString &delimiters);
  ~KVStringTokenizer();
  KVStringTokenizer(const KVStringTokenizer &) = delete;
  KVStringTokenizer &operator=(const KVStringTokenizer &) = delete;

  S32 GetCount() const { return mTokens.GetCount(); }
  bool HasMore() const { return mIterator->HasCurrent(); }
  // The current token; moves on. An empty string when there is none.
  KVString Next();

private:
  List mTokens;
  ListIterator *mIterator;
};

} // namespace KVG
