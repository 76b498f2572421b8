// KVG::GraphManager: every built graph under its id, KVG::HashString of its
// name (so names differing only in letter case share one id). The manager
// does not own the graphs; whoever deletes a graph removes it first.
#pragma once

#include <map>

#include "game/Utilities/graph.h"
#include "game/Utilities/singleton.h"

namespace KVG {

class GraphManager : public Singleton<GraphManager> {
public:
  GraphManager() = default;
  ~GraphManager() override;

  // False, storing nothing, when the id of the name is taken.
  bool AddGraph(const char *name, GraphBase *graph);
  // The graph under the id, or null.
  GraphBase *GetGraph(U32 id) const;
  // The graph under the id when it is of that type, or null.
  template <class G> G *GetGraphAs(U32 id) const { return dynamic_cast<G *>(GetGraph(id)); }
  // Drops the id when it holds that graph; true when it did.
  bool RemoveGraph(U32 id, const GraphBase *graph);

private:
  std::map<U32, GraphBase *> mGraphs;
};

} // namespace KVG
