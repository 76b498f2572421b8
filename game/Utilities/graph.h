// KVG::Graph: a directed graph of vertex bundles. Vertices are numbered from 0
// in the order they were added and are never removed; a vertex descriptor is
// its index. Each vertex keeps its out-edges and in-edges in order of
// addition; parallel edges and self-loops are kept as given.
//
// Errors are KVG::Exception records (code 2 for an uninitialised graph,
// code 1 for a bad index) naming the operation.
#pragma once

#include <memory>
#include <typeinfo>
#include <vector>

#include "game/Utilities/Exception.h"
#include "src/kvg/KVString.h"

namespace KVG {

// The edge bundle without data.
struct DefBundle {};

// What the graph manager holds: any graph, by its name.
class GraphBase {
public:
  virtual ~GraphBase() = default;
  const KVString &GetName() const { return mName; }
  void SetName(const KVString &name) { mName = name; }

private:
  KVString mName;
};

// The class part of the graph's error records.
template <class V> const char *GraphVertexClassName();

template <class V, class E> class Graph : public GraphBase {
public:
  typedef U32 VertexDesc;

  struct EdgeRecord {
    U32 source;
    U32 target;
    E bundle;
  };
  struct EdgeDesc {
    U32 source;
    U32 target;
    E *bundle;
  };
  struct AdjEntry {
    U32 other;
    EdgeRecord *edge;
  };
  struct VertexRecord {
    std::vector<AdjEntry> out;
    std::vector<AdjEntry> in;
    V bundle;
  };
  struct Store {
    std::vector<std::unique_ptr<VertexRecord>> vertices;
    std::vector<std::unique_ptr<EdgeRecord>> edges;
  };
  // Iterates the targets (children) or sources (parents) of one vertex.
  class Range {
  public:
    explicit Range(const std::vector<AdjEntry> *entries) : mEntries(entries) {}
    U32 Count() const { return static_cast<U32>(mEntries->size()); }
    U32 At(U32 i) const { return (*mEntries)[i].other; }

  private:
    const std::vector<AdjEntry> *mEntries;
  };

  explicit Graph(S32 count = 0)
  {
    m_pGraph = new (std::nothrow) Store;
    if (!m_pGraph)
      KVG_THROW(Prefix("Graph"), "Graph allocation failed", 6);
    for (S32 i = 0; i < count; i++)
      m_pGraph->vertices.push_back(std::make_unique<VertexRecord>());
  }
  ~Graph() override { delete m_pGraph; }
  Graph(const Graph &) = delete;
  Graph &operator=(const Graph &) = delete;

  bool IsInitialized() const { return m_pGraph != nullptr; }

  U32 NumVertices() const
  {
    Check("NumVertices");
    return static_cast<U32>(m_pGraph->vertices.size());
  }
  VertexDesc AddVertex()
  {
    Check("AddVertex");
    m_pGraph->vertices.push_back(std::make_unique<VertexRecord>());
    return static_cast<U32>(m_pGraph->vertices.size() - 1);
  }
  VertexDesc GetVertexPtr(S32 index) const
  {
    Check("GetVertexPtr");
    if (m_pGraph->vertices.empty())
      KVG_THROW(Prefix("GetVertexPtr"), "There are no vertices to obtain a vertex pointer", 1);
    if (static_cast<U32>(index) >= m_pGraph->vertices.size())
      KVG_THROW(Prefix("GetVertexPtr"), "Invalid index used to obtain a vertex pointer", 1);
    return static_cast<U32>(index);
  }
  V &GetVertex(VertexDesc v) const
  {
    Check("GetVertex");
    if (v >= m_pGraph->vertices.size())
      KVG_THROW(Prefix("GetVertex"), "Invalid index used to obtain a vertex pointer", 1);
    return m_pGraph->vertices[v]->bundle;
  }
  // The flag is always true.
  std::pair<EdgeDesc, bool> AddEdge(VertexDesc source, VertexDesc target)
  {
    Check("AddEdge");
    U32 larger = source > target ? source : target;
    while (m_pGraph->vertices.size() <= larger)
      m_pGraph->vertices.push_back(std::make_unique<VertexRecord>());
    m_pGraph->edges.push_back(std::make_unique<EdgeRecord>(EdgeRecord{source, target, E()}));
    EdgeRecord *edge = m_pGraph->edges.back().get();
    m_pGraph->vertices[source]->out.push_back({target, edge});
    m_pGraph->vertices[target]->in.push_back({source, edge});
    return {EdgeDesc{source, target, &edge->bundle}, true};
  }
  EdgeDesc GetEdge(const std::pair<EdgeDesc, bool> &added) const
  {
    Check("GetEdge");
    return added.first;
  }
  Range GetChildren(VertexDesc v) const
  {
    Check("GetChildren");
    return Range(&Record(v, "GetChildren").out);
  }
  Range GetParents(VertexDesc v) const
  {
    Check("GetParents");
    return Range(&Record(v, "GetParents").in);
  }
  V &GetParent(VertexDesc v, S32 i) const
  {
    Check("GetParent");
    const VertexRecord &record = Record(v, "GetParent");
    if (i < 0 || static_cast<size_t>(i) >= record.in.size())
      KVG_THROW(Prefix("GetParent"), "Vertex parent index is out of bounds", 1);
    return m_pGraph->vertices[record.in[i].other]->bundle;
  }
  // Edges in order of addition.
  U32 NumEdges() const
  {
    Check("NumEdges");
    return static_cast<U32>(m_pGraph->edges.size());
  }
  const EdgeRecord &GetEdgeAt(U32 i) const { return *m_pGraph->edges[i]; }

private:
  static KVString Prefix(const char *operation)
  {
    return KVString("KVG::Graph<class ") + GraphVertexClassName<V>() + ",class KVG::DefBundle>::" + operation;
  }
  void Check(const char *operation) const
  {
    if (!m_pGraph)
      KVG_THROW(Prefix(operation), "Graph is uninitialized", 2);
  }
  const VertexRecord &Record(VertexDesc v, const char *operation) const
  {
    if (v >= m_pGraph->vertices.size())
      KVG_THROW(Prefix(operation), "Invalid index used to obtain a vertex pointer", 1);
    return *m_pGraph->vertices[v];
  }

  Store *m_pGraph = nullptr;
};

} // namespace KVG
