// KVG::GraphDB: the state of the active task graphs: per graph id, per
// vertex key (KVG::HashString of the vertex name), a marked-available flag
// and the vertex's state object. The database does not own the state
// objects; one deleted elsewhere leaves its record without an object.
//
// Record (little-endian): graph count; per graph in ascending id: the id,
// the vertex count, per vertex in ascending key: key (4 bytes), marked flag
// (1 byte), has-object (1 byte), the state object's record; then a
// position marker.
#pragma once

#include <map>

#include "console/sim/simBase.h"
#include "game/Task/taskVertexState.h"
#include "game/Utilities/valueRange.h"
#include "platform/types.h"

namespace KVG {

class FileStream;
class TaskVertexState;

class GDBVertexes : public ValueRange<void *> {};

class GraphDB {
public:
  GraphDB() = default;
  virtual ~GraphDB() = default;

  bool AddVertex(U32 graphId, U32 key, TaskVertexState *state);
  void RemoveGraph(U32 graphId);
  void Clear();
  void MarkVertex(U32 graphId, U32 key);
  void UnmarkVertex(U32 graphId, U32 key);
  bool IsMarked(U32 graphId, U32 key) const;
  bool HasGraph(U32 graphId) const;
  bool GetVertexObject(U32 graphId, U32 key, TaskVertexState **out) const;
  void CollectVertexObjects(U32 graphId, GDBVertexes &list, bool markedOnly) const;
  void CollectAllVertexObjects(GDBVertexes &list, bool markedOnly) const;
  bool PrintGraphs(bool star) const;
  bool PrintVertices(U32 graphId, bool markedOnly) const;
  bool DumpVertices(FileStream &stream, U32 graphId, bool markedOnly) const;

  virtual bool Save(FileStream &stream) const;
  // Selector 0: general tasks, 1: the second set (which activates saved
  // tasks that are not running for the load and deactivates them again).
  virtual bool Load(FileStream &stream, S32 selector, bool reload);

private:
  // A safe reference: a state deleted by a script is gone from the record.
  struct VertexData {
    bool marked = false;
    SimObjectPtr<TaskVertexState> state;
  };
  typedef std::map<U32, VertexData> Vertices;
  std::map<U32, Vertices> mGraphs;
};

} // namespace KVG
