/*
 * Keeps borrowed graph pointers in a map keyed by name hash: AddGraph hashes the name once, and
 * look-up and removal then go by that id.
 */
#include "game/Utilities/graphManager.h"

#include "game/Utilities/kvStringTable.h"

namespace KVG {

// The one manager lives from program start to exit.
static GraphManager gGraphManager;

GraphManager::~GraphManager() { mGraphs.clear(); }

bool GraphManager::AddGraph(const char *name, GraphBase *graph)
{
  U32 id = HashString(name ? name : "");
  if (mGraphs.count(id))
    return false;
  mGraphs[id] = graph;
  return true;
}

GraphBase *GraphManager::GetGraph(U32 id) const
{
  auto found = mGraphs.find(id);
  return found == mGraphs.end() ? nullptr : found->second;
}

bool GraphManager::RemoveGraph(U32 id, const GraphBase *graph)
{
  auto found = mGraphs.find(id);
  // The pointer must match as well, so a graph that AddGraph refused cannot drop the one holding
  // the id.
  if (found == mGraphs.end() || found->second != graph)
    return false;
  mGraphs.erase(found);
  return true;
}

} // namespace KVG
