/*
 * Stores a marked flag and a state reference for each vertex, in ordered maps nested by graph id
 * and vertex key. Lookups use find and never create entries; AddVertex alone does. The references
 * turn null when a state object is deleted, so code that uses a state tests it first. Save writes
 * in map order and Load walks the current graph in the same order, after asking the task manager
 * to activate graphs where needed.
 */
#include "game/Task/graphDB.h"

#include "console/core/console.h"
#include "game/Task/taskManager.h"
#include "game/Task/taskVertexState.h"
#include "game/Utilities/graphManager.h"
#include "src/kvg/FileStream.h"

namespace KVG {

bool GraphDB::AddVertex(U32 graphId, U32 key, TaskVertexState *state)
{
  // The first vertex of a graph creates the graph's entry. A key already present keeps its state
  // and mark, and the call returns false.
  Vertices &vertices = mGraphs[graphId];
  if (vertices.count(key))
    return false;
  VertexData &data = vertices[key];
  data.marked = false;
  data.state = state;
  return true;
}

void GraphDB::RemoveGraph(U32 graphId) { mGraphs.erase(graphId); }

void GraphDB::Clear() { mGraphs.clear(); }

void GraphDB::MarkVertex(U32 graphId, U32 key)
{
  auto graph = mGraphs.find(graphId);
  if (graph == mGraphs.end())
    return;
  auto vertex = graph->second.find(key);
  if (vertex != graph->second.end())
    vertex->second.marked = true;
}

void GraphDB::UnmarkVertex(U32 graphId, U32 key)
{
  auto graph = mGraphs.find(graphId);
  if (graph == mGraphs.end())
    return;
  auto vertex = graph->second.find(key);
  if (vertex != graph->second.end())
    vertex->second.marked = false;
}

bool GraphDB::IsMarked(U32 graphId, U32 key) const
{
  auto graph = mGraphs.find(graphId);
  if (graph == mGraphs.end())
    return false;
  auto vertex = graph->second.find(key);
  return vertex != graph->second.end() && vertex->second.marked;
}

// An entry without vertices counts as no graph.
bool GraphDB::HasGraph(U32 graphId) const
{
  auto graph = mGraphs.find(graphId);
  return graph != mGraphs.end() && !graph->second.empty();
}

// For an unknown graph or key the output is left untouched. When the vertex exists but its state
// was deleted, null is written and the result is false.
bool GraphDB::GetVertexObject(U32 graphId, U32 key, TaskVertexState **out) const
{
  if (!out)
    return false;
  auto graph = mGraphs.find(graphId);
  if (graph == mGraphs.end())
    return false;
  auto vertex = graph->second.find(key);
  if (vertex == graph->second.end())
    return false;
  *out = vertex->second.state;
  return *out != nullptr;
}

void GraphDB::CollectVertexObjects(U32 graphId, GDBVertexes &list, bool markedOnly) const
{
  // Cleared before the lookup, so an unknown graph gives an empty list rather than the previous
  // contents. The list holds void pointers, which readers must cast back to TaskVertexState.
  list.Clear();
  auto graph = mGraphs.find(graphId);
  if (graph == mGraphs.end())
    return;
  for (const auto &vertex : graph->second)
    if ((!markedOnly || vertex.second.marked) && vertex.second.state)
      list.Add(vertex.second.state.getObject());
}

void GraphDB::CollectAllVertexObjects(GDBVertexes &list, bool markedOnly) const
{
  list.Clear();
  for (const auto &graph : mGraphs)
    for (const auto &vertex : graph.second)
      if ((!markedOnly || vertex.second.marked) && vertex.second.state)
        list.Add(vertex.second.state.getObject());
}

bool GraphDB::PrintGraphs(bool star) const
{
  for (const auto &graph : mGraphs) {
    GraphBase *found = GraphManager::GetSingleton()->GetGraph(graph.first);
    // Printing ends at the first id the graph manager does not know; names printed before it stay
    // on the console.
    if (!found)
      return false;
    Con::printf("%s%s", star ? "*" : "", found->GetName().CStr());
  }
  return true;
}

// False means that a state had no vertex. An unknown graph prints nothing and still returns true.
bool GraphDB::PrintVertices(U32 graphId, bool markedOnly) const
{
  GDBVertexes list;
  CollectVertexObjects(graphId, list, markedOnly);
  void *item;
  while (list.GetNext(&item)) {
    const TaskVertex *vertex = static_cast<TaskVertexState *>(item)->GetVertex();
    if (!vertex)
      return false;
    Con::printf("%s", vertex->GetName().CStr());
  }
  return true;
}

bool GraphDB::DumpVertices(FileStream &stream, U32 graphId, bool markedOnly) const
{
  GDBVertexes list;
  CollectVertexObjects(graphId, list, markedOnly);
  void *item;
  while (list.GetNext(&item))
    static_cast<TaskVertexState *>(item)->WriteDebugText(stream);
  return true;
}

bool GraphDB::Save(FileStream &stream) const
{
  stream.WriteInt(static_cast<S32>(mGraphs.size()));
  for (const auto &graph : mGraphs) {
    stream.WriteInt(static_cast<S32>(graph.first));
    stream.WriteInt(static_cast<S32>(graph.second.size()));
    for (const auto &vertex : graph.second) {
      stream.WriteInt(static_cast<S32>(vertex.first));
      stream.WriteByte(vertex.second.marked ? 1 : 0);
      TaskVertexState *state = vertex.second.state;
      // A state that is unregistered or being removed is written as absent, with no state record
      // after the flag.
      bool live = state && state->isProperlyAdded() && !state->isRemoved();
      stream.WriteByte(live ? 1 : 0);
      if (live)
        state->Save(stream);
    }
  }
  stream.WriteInt(stream.GetPosition());
  return stream.IsGood();
}

// With reload false the record is still read in full, but the marks stay as they are and the flag
// is passed on to each state. False is returned as soon as the record and the current graphs
// disagree.
bool GraphDB::Load(FileStream &stream, S32 selector, bool reload)
{
  TaskManager *manager = TaskManager::GetSingleton();
  S32 graphCount = stream.ReadInt();
  for (S32 g = 0; g < graphCount && stream.IsGood(); g++) {
    U32 id = static_cast<U32>(stream.ReadInt());
    // Activation comes before the lookup so that the graph can be present when its vertices are
    // matched.
    if (reload)
      manager->ActivateKVTask(id, selector == 1);
    bool temporary = false;
    auto graph = mGraphs.find(id);
    if (graph == mGraphs.end()) {
      if (selector != 1)
        return false;
      manager->ActivateKVTask(id, true);
      temporary = true;
      // Looked up again because the earlier iterator was the end of the map.
      graph = mGraphs.find(id);
      if (graph == mGraphs.end())
        return false;
    }
    S32 count = stream.ReadInt();
    // A saved count of zero has no vertex data behind it, and the current vertices are left alone.
    if (count != 0) {
      // Vertices are matched by position and key. A graph saved with 5 vertices that now has 6
      // cannot be matched, and the load stops.
      if (count != static_cast<S32>(graph->second.size()))
        return false;
      for (auto &vertex : graph->second) {
        U32 key = static_cast<U32>(stream.ReadInt());
        if (key != vertex.first)
          return false;
        // Read even when it is not applied, to keep the stream in step.
        U8 marked = stream.ReadByte();
        if (reload)
          vertex.second.marked = marked != 0;
        if (stream.ReadByte() != 0) {
          if (vertex.second.state) {
            vertex.second.state->Load(stream, reload);
          } else {
            // The record is read past.
            TaskVertexState scratch;
            // No length is written ahead of a state's record, so parsing it into a throwaway
            // object is how the stream reaches the next key.
            scratch.Load(stream, false);
          }
        }
      }
    }
    // Only a graph that this load had to start is handed back for deactivation.
    if (temporary)
      manager->ScheduleDeactivation(id);
  }
  S32 expected = stream.GetPosition();
  return stream.ReadInt() == expected && stream.IsGood();
}

} // namespace KVG
