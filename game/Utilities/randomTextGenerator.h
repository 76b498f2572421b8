// KVG::RandomTextGenerator: texts such as names, made by picking random
// templates from named lists. A template is literal text with references in
// square brackets; a reference names a list, or alternatives separated by
// "|" of which one is taken at random:
//
//   <rtg><town>[prefix][suffix]</town><prefix>Brook</prefix><suffix>fen|ford</suffix></rtg>
//
// The lists come from the settings node "rtg": each child adds its text as
// one template to the list named by the child's element name.
//
// References nest at most kMaxDepth lists deep. A deeper text (a list that
// refers back to itself) is given up with a console error, and the whole
// text comes out as kErrorText.
#pragma once

#include <vector>

#include "game/Utilities/singleton.h"
#include "src/kvg/Hashtable.h"
#include "src/kvg/KVString.h"
#include "src/kvg/List.h"

namespace KVG {

// A text for a name that has no list.
typedef KVString (*RandomTextFallback)(const KVString &name);

// The progress of one text: how deep the references go and whether it was
// given up. Expansion stops everywhere once it has failed.
struct RandomTextExpansion {
  S32 depth = 0;
  bool failed = false;
};

// One template, parsed into pieces: literal text, or "[" followed by the
// name of the list (or alternatives) referred to.
class RandomTextEntry {
public:
  explicit RandomTextEntry(const KVString &templateText);

  KVString Expand(RandomTextFallback fallback) const;
  KVString Expand(RandomTextFallback fallback, RandomTextExpansion &expansion) const;

  S32 GetPieceCount() const { return static_cast<S32>(mPieces.size()); }
  const KVString &GetPiece(S32 index) const { return mPieces[static_cast<size_t>(index)]; }

private:
  std::vector<KVString> mPieces;
};

class RandomTextGenerator : public Singleton<RandomTextGenerator> {
public:
  static constexpr S32 kMaxDepth = 32;
  static constexpr const char *kErrorText = "RTG ERROR: Cannot Create Text";

  RandomTextGenerator();
  ~RandomTextGenerator() override;

  // Takes the list (of owned RandomTextEntry records) under the name; false,
  // and the caller keeps it, when the name has a list already.
  bool AddList(const KVString &name, List *list);
  List *FindList(const KVString &name) const;
  // Appends a template to the named list, which is made when missing.
  void AddTemplate(const KVString &listName, const KVString &templateText);
  // Every child of the settings node "rtg", in order; nothing without it.
  void LoadFromSettings();

  // A text for a list name or "|"-separated alternatives.
  KVString CreateText(const KVString &name, RandomTextFallback fallback = nullptr);
  KVString CreateText(const KVString &name, RandomTextFallback fallback, RandomTextExpansion &expansion);

  // Frees every list and entry.
  void Clear();

private:
  Hashtable mLists;
};

} // namespace KVG
