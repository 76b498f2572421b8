// KVG::XMLSettings: the global settings tree. An unnamed root whose children
// are the top elements of the loaded files in load order, looked up by
// "/"-separated paths, with "_extends" inheritance:
//
//   <building><_extends>/base/house</_extends><size>4</size></building>
//
// gains every child of /base/house after its own children (links excepted), so
// its own <size> hides an inherited one. Links are resolved once, after the
// last file.
#pragma once

#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "game/Utilities/XMLElement.h"

namespace KVG {

class ErrorHandler;
class XMLDocument;

class XMLSettings {
public:
  // Resolutions nest at most this deep (element depth plus "_extends" chains).
  static constexpr dsize_t kMaxResolveDepth = 1024;

  // The owner (the game data application) receives the tree's reports.
  explicit XMLSettings(ErrorHandler *owner);
  ~XMLSettings();
  XMLSettings(const XMLSettings &) = delete;
  XMLSettings &operator=(const XMLSettings &) = delete;

  // Moves the document's top element into the tree; false when it has none.
  // The file name, when given, is what GetFileOf answers for its elements.
  bool AddDocument(XMLDocument &document, const KVString &fileName = KVString());
  // The data file an element of the tree came from; empty when unknown.
  KVString GetFileOf(const XMLElement *element) const;
  // Loads one data file through the owning game data application (keyed
  // unless the key is empty) and frees its document; false when the
  // document cannot be had or the owner is no application.
  bool LoadFile(const KVString &fileName, const KVString &key);
  // Resolves the "_extends" links at and below the element. A link whose
  // target is missing is reported and dropped and the rest is resolved all
  // the same; the result is then false.
  bool ResolveExtends(XMLElement *element);
  // FindByPathOrReport from the root.
  XMLElement *GetElement(const KVString &path) const;
  // FindByPath from the root, silent.
  XMLElement *FindElement(const KVString &path) const;
  XMLElement *GetRoot() const { return mRoot; }
  ErrorHandler *GetOwner() const { return mOwner; }

private:
  enum Result { Resolved, TargetMissing, TooDeep };

  void Report(const KVString &text) const;
  Result Resolve(XMLElement *element);
  // Steps 2 and 3 of a resolution: the children, then the element's own link.
  Result ResolveLinks(XMLElement *element);
  bool OnStack(const XMLElement *element) const;
  void InheritFrom(XMLElement *element, const XMLElement *target);

  XMLElement *mRoot;
  ErrorHandler *mOwner;
  // The elements being resolved, outermost first.
  std::vector<XMLElement *> mStack;
  // The own children of each element on the stack, by depth, kept for reuse
  // (a deque: growing it moves no list of an element still being resolved).
  std::deque<std::vector<XMLElement *>> mOwnByDepth;
  // The documents (top elements) whose over-deep chain was reported already:
  // once per file.
  std::unordered_set<const XMLElement *> mReportedTooDeep;
  // The file of each top element loaded from one.
  std::unordered_map<const XMLElement *, KVString> mFileOfTop;
};

// The one settings tree, set by its constructor.
extern XMLSettings *gXMLSettings;

} // namespace KVG
