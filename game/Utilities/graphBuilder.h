// KVG::GraphBuilder: fills an empty graph from one "graph" element:
//
//   <graph><name>Farming</name>
//     <vertex_list><vertex><name>a</name>...</vertex>...</vertex_list>
//     <edge_list><edge><src_vertex>a</src_vertex><dst_vertex>b</dst_vertex></edge></edge_list>
//   </graph>
//
// Children are taken in document order, so a vertex must come before the
// edges that name it. The vertex bundle reads its own content through
// ReadXML (element). Every step wraps an error with its own name and throws
// it on; what was built stays in the graph for the caller to discard.
#pragma once

#include <memory>

#include "game/Utilities/graph.h"
#include "game/Utilities/xmlGraph.h"

namespace KVG {

// Walks the element tree while m_pStrm links the two phases: BuildVertex stores the index given to
// each vertex element, and BuildEdge asks for the indices its end names stand for. One builder can
// fill graphs of different bundle types, since only the methods are templates.
class GraphBuilder {
public:
  GraphBuilder()
  {
    m_pStrm = new (std::nothrow) XMLGraph;
    if (!m_pStrm)
      KVG_THROW("KVG::GraphBuilder::GraphBuilder", "Graph stream failed upon creation", 6);
  }
  ~GraphBuilder() { delete m_pStrm; }
  GraphBuilder(const GraphBuilder &) = delete;
  GraphBuilder &operator=(const GraphBuilder &) = delete;

  template <class V, class E> void BuildGraph(const XMLElement *element, Graph<V, E> *graph)
  {
    try {
      // The argument checks sit inside the try block, so their errors pass through the same
      // wrapping catch as those from the steps below.
      if (!element)
        KVG_THROW("KVG::GraphBuilder::BuildGraph", "Received NULL XML pointer as argument", 2);
      if (!graph)
        KVG_THROW("KVG::GraphBuilder::BuildGraph", "Received NULL graph pointer as argument", 2);
      if (!m_pStrm)
        KVG_THROW("KVG::GraphBuilder::BuildGraph", "Graph stream is not initialized", 2);
      if (!XMLGraph::IsElement(element, "graph"))
        KVG_THROW("KVG::GraphBuilder::BuildGraph", "XML pointer provided is not a graph", 1);
      // The name arrives as an array the caller must free; the graph keeps its own KVString, so
      // the array can go when this block ends.
      std::unique_ptr<char[]> name(XMLGraph::CreateGraphName(element));
      graph->SetName(name.get());
      for (S32 i = 0; i < element->GetChildCount(); i++) {
        const XMLElement *child = element->GetChildAt(i);
        // Vertices and edges may also stand directly under the graph element, outside a list.
        // Children with another name, such as the graph's own name, are passed over.
        if (XMLGraph::IsElement(child, "vertex_list"))
          BuildVertexList(child, graph);
        else if (XMLGraph::IsElement(child, "edge_list"))
          BuildEdgeList(child, graph);
        else if (XMLGraph::IsElement(child, "vertex"))
          BuildVertex(child, graph);
        else if (XMLGraph::IsElement(child, "edge"))
          BuildEdge(child, graph);
      }
      // Cleared only after the last child, because an edge anywhere in the document may refer to a
      // vertex stored earlier.
      m_pStrm->Clear();
    } catch (Exception *e) {
      KVG_RETHROW("KVG::GraphBuilder::BuildGraph", e);
    }
  }

  template <class V, class E> void BuildVertexList(const XMLElement *element, Graph<V, E> *graph)
  {
    try {
      for (S32 i = 0; i < element->GetChildCount(); i++)
        if (XMLGraph::IsElement(element->GetChildAt(i), "vertex"))
          BuildVertex(element->GetChildAt(i), graph);
    } catch (Exception *e) {
      KVG_RETHROW("KVG::GraphBuilder::BuildVertexList", e);
    }
  }

  template <class V, class E> void BuildEdgeList(const XMLElement *element, Graph<V, E> *graph)
  {
    try {
      for (S32 i = 0; i < element->GetChildCount(); i++)
        if (XMLGraph::IsElement(element->GetChildAt(i), "edge"))
          BuildEdge(element->GetChildAt(i), graph);
    } catch (Exception *e) {
      KVG_RETHROW("KVG::GraphBuilder::BuildEdgeList", e);
    }
  }

  template <class V, class E> void BuildVertex(const XMLElement *element, Graph<V, E> *graph)
  {
    try {
      // An element that counts as visited adds no second vertex and is not read again.
      if (m_pStrm->VertexVisited(element))
        return;
      // Vertices are appended and never removed, so the count before AddVertex is the new vertex's
      // index: with three present, the new one is 3.
      U32 index = graph->NumVertices();
      graph->AddVertex();
      graph->GetVertex(index).ReadXML(element);
      // Stored only after ReadXML has succeeded; if it throws, the vertex is already in the graph
      // but has no index stored for edges to find.
      VisitVertex(element, static_cast<S32>(index));
    } catch (Exception *e) {
      KVG_RETHROW("KVG::GraphBuilder::BuildVertex", e);
    }
  }

  template <class V, class E> void BuildEdge(const XMLElement *element, Graph<V, E> *graph)
  {
    try {
      S32 src = m_pStrm->GetVertexIndex(element, "src_vertex");
      S32 dst = m_pStrm->GetVertexIndex(element, "dst_vertex");
      // GetVertexPtr rejects an index outside the graph. AddEdge would instead add empty vertices
      // up to the larger index, so the check must come first. A negative index fails too, as it
      // becomes a huge unsigned number.
      graph->AddEdge(graph->GetVertexPtr(src), graph->GetVertexPtr(dst));
    } catch (Exception *e) {
      KVG_RETHROW("KVG::GraphBuilder::BuildEdge", e);
    }
  }

  void VisitVertex(const XMLElement *element, S32 index)
  {
    try {
      m_pStrm->StoreVertex(element, index);
    } catch (Exception *e) {
      KVG_RETHROW("KVG::GraphBuilder::VisitVertex", e);
    }
  }

private:
  XMLGraph *m_pStrm;
};

} // namespace KVG
