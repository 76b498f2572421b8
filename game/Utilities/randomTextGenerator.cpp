/*
 * Builds random texts from named lists of templates. Each template is split into pieces once, when
 * it is added; CreateText then picks a list and one of its entries, and Expand joins the pieces,
 * calling CreateText again for each reference. One RandomTextExpansion is passed through this
 * whole recursion to carry its depth and failure. The overloads without that parameter start a new
 * one and return the error text if it failed.
 */
#include "game/Utilities/randomTextGenerator.h"

#include "console/core/console.h"
#include "game/Utilities/XMLElement.h"
#include "game/Utilities/XMLSettings.h"
#include "src/kvg/Random.h"

namespace KVG {

namespace {

// The one generator, alive for the whole process.
RandomTextGenerator gRandomTextGenerator;

void FreeList(List *list)
{
  ListIterator it(list);
  while (it.HasCurrent())
    delete static_cast<RandomTextEntry *>(it.Next());
  delete list;
}

} // namespace

// ---- templates --------------------------------------------------------------------

RandomTextEntry::RandomTextEntry(const KVString &templateText)
{
  // `rest` is the text still to be split; `at` the position of the next
  // bracket in it: a "[" while outside a reference, a "]" inside one.
  KVString rest = templateText;
  // "Hello [name]!" is split into "Hello ", "[name" and "!". A reference keeps its opening
  // bracket, by which Expand recognises it, and loses the closing one.
  S32 at = rest.Find('[');
  if (at < 0) {
    mPieces.push_back(rest);
    return;
  }
  // A text that starts with a reference goes straight to its closing bracket, which avoids an
  // empty first piece.
  if (at == 0) {
    at = rest.Find(']');
    if (at < 0)
      return;
  }
  for (;;) {
    mPieces.push_back(rest.Substring(0, at));
    if (rest.CStr()[at] == ']') {
      rest = rest.Substring(at + 1);
      at = rest.Find('[');
    } else {
      rest = rest.Substring(at);
      at = rest.Find(']');
    }
    if (at < 0) {
      // Nothing remains after a template that ends in "]", so no empty piece is stored.
      if (rest.Length())
        mPieces.push_back(rest);
      return;
    }
  }
}

KVString RandomTextEntry::Expand(RandomTextFallback fallback) const
{
  RandomTextExpansion expansion;
  KVString text = Expand(fallback, expansion);
  // A failure anywhere below replaces the whole text, so a half-expanded one is not returned.
  return expansion.failed ? KVString(RandomTextGenerator::kErrorText) : text;
}

KVString RandomTextEntry::Expand(RandomTextFallback fallback, RandomTextExpansion &expansion) const
{
  KVString text;
  for (const KVString &piece : mPieces) {
    if (expansion.failed)
      break;
    if (piece.StartsWith("["))
      text += RandomTextGenerator::GetSingleton()->CreateText(piece.Substring(1), fallback, expansion);
    else
      text += piece;
  }
  return text;
}

// ---- the generator ---------------------------------------------------------------

RandomTextGenerator::RandomTextGenerator() : mLists(32, 32) {}

RandomTextGenerator::~RandomTextGenerator() { Clear(); }

bool RandomTextGenerator::AddList(const KVString &name, List *list)
{
  // On false the list stays with the caller. On true the generator owns it, and Clear will delete
  // it and its entries, which must be RandomTextEntry objects.
  if (!list || mLists.Find(name.CStr()))
    return false;
  mLists.Insert(name.CStr(), list);
  return true;
}

List *RandomTextGenerator::FindList(const KVString &name) const
{
  return static_cast<List *>(mLists.Find(name.CStr()));
}

void RandomTextGenerator::AddTemplate(const KVString &listName, const KVString &templateText)
{
  List *list = FindList(listName);
  if (!list) {
    list = new List;
    mLists.Insert(listName.CStr(), list);
  }
  list->PushBack(new RandomTextEntry(templateText));
}

void RandomTextGenerator::LoadFromSettings()
{
  XMLElement *rtg = gXMLSettings ? gXMLSettings->FindElement("rtg") : nullptr;
  if (!rtg)
    return;
  XMLElement::ChildIterator it(rtg);
  while (it.HasMore()) {
    XMLElement *child = it.Next();
    // Children with the same name add to the same list, so repeating an element is how a list gets
    // several templates.
    AddTemplate(child->GetName(), child->GetText());
  }
}

KVString RandomTextGenerator::CreateText(const KVString &name, RandomTextFallback fallback)
{
  RandomTextExpansion expansion;
  KVString text = CreateText(name, fallback, expansion);
  return expansion.failed ? KVString(kErrorText) : text;
}

KVString RandomTextGenerator::CreateText(const KVString &name, RandomTextFallback fallback,
                                         RandomTextExpansion &expansion)
{
  if (expansion.failed || !name.Length())
    return KVString();

  KVString chosen = name;
  if (name.Find('|') >= 0) {
    std::vector<KVString> alternatives;
    S32 start = 0;
    // The loop runs one step past the last character to close the final alternative: "a|b" yields
    // "a" at 1 and "b" at 3.
    for (S32 i = 0; i <= name.Length(); i++) {
      if (i == name.Length() || name.CStr()[i] == '|') {
        alternatives.push_back(name.Substring(start, i));
        start = i + 1;
      }
    }
    // The choice is among the names, whatever the length of their lists: an entry of a short list
    // comes up more often than one of a long list.
    chosen = alternatives[static_cast<size_t>(StdRandom()) % alternatives.size()];
  }

  List *list = FindList(chosen);
  // An unknown name does not fail the expansion; the fallback's text or the error text takes the
  // place of this reference and the rest goes on.
  if (!list)
    return fallback ? fallback(chosen) : KVString(kErrorText);
  S32 count = list->GetCount();
  if (!count)
    return KVString(kErrorText);

  if (expansion.depth >= kMaxDepth) {
    // Only a list that leads back to itself gets this deep: give the text up
    // rather than expand without end.
    Con::errorf("RandomTextGenerator: references nest deeper than %d lists at \"%s\"; the text is given up.",
                kMaxDepth, chosen.CStr());
    expansion.failed = true;
    return KVString();
  }
  // The draw is scaled to the list: with 4 entries the lowest quarter of the range gives 0 and the
  // largest draw gives 3. Dividing by the maximum plus one keeps the index below the count, and
  // the product is taken in 64 bits so it does not overflow. A single entry uses up no random
  // number.
  S32 index = count == 1 ? 0 : static_cast<S32>(static_cast<S64>(StdRandom()) * count / (kStdRandomMax + 1));
  const RandomTextEntry *entry = static_cast<const RandomTextEntry *>(list->GetAt(index));
  expansion.depth++;
  KVString text = entry->Expand(fallback, expansion);
  // Depth counts only the lists now open, so many references side by side in one template do not
  // add up towards the limit.
  expansion.depth--;
  return text;
}

void RandomTextGenerator::Clear()
{
  while (mLists.GetCount()) {
    List *list = static_cast<List *>(mLists.First());
    // The list leaves the map before it is freed, so the map is not left holding a dead pointer,
    // and each round starts afresh from the first remaining list.
    mLists.RemoveValue(list);
    FreeList(list);
  }
}

} // namespace KVG
