// KVG::XMLGraph: the vertex names of the graph being built and their
// indices. Names compare byte for byte; the first store of a name wins.
#pragma once

#include <map>
#include <string>

#include "game/Utilities/XMLElement.h"

namespace KVG {

class XMLGraph {
public:
  XMLGraph();
  ~XMLGraph();
  XMLGraph(const XMLGraph &) = delete;
  XMLGraph &operator=(const XMLGraph &) = delete;

  static bool IsElement(const XMLElement *element, const char *name);
  // A new copy of the text of the element's "name" child; the caller frees
  // it with delete[].
  static char *CreateGraphName(const XMLElement *element);
  bool VertexVisited(const XMLElement *element) const;
  void StoreVertex(const XMLElement *element, S32 index);
  S32 GetVertexIndex(const KVString &name) const;
  // The index stored under the text of the element's child of that name.
  S32 GetVertexIndex(const XMLElement *element, const char *childName) const;
  void Clear();

private:
  KVString NameOf(const XMLElement *element, const char *function) const;

  std::map<std::string, S32> *mNames;
};

} // namespace KVG
