/*
 * The constructor does all the splitting, into heap strings that the list merely points to, so the
 * destructor must delete them itself. Next hands out copies, which outlive the tokenizer.
 */
#include "src/kvg/KVStringTokenizer.h"

namespace KVG {

KVStringTokenizer::KVStringTokenizer(const KVString &text, const KVString &delimiters)
{
  const char *chars = text.CStr();
  S32 start = 0;
  // Walks the terminator too, so the last token is closed like any other.
  for (S32 i = 0; i <= text.Length(); i++) {
    bool end = i == text.Length() || delimiters.Find(chars[i]) >= 0;
    if (!end)
      continue;
    // Equal positions mean an empty piece: "a,,b" split at "," gives just "a" and "b".
    if (i > start)
      mTokens.PushBack(new KVString(chars + start, i - start));
    start = i + 1;
  }
  mIterator = new ListIterator(&mTokens);
}

KVStringTokenizer::~KVStringTokenizer()
{
  for (ListNode *node = mTokens.GetFirst(); node; node = node->next)
    delete static_cast<KVString *>(node->value);
  delete mIterator;
}

KVString KVStringTokenizer::Next()
{
  if (!mIterator->HasCurrent())
    return KVString();
  return *static_cast<KVString *>(mIterator->Next());
}

} // namespace KVG
