// KVG::WriteGraphViz: a graph in the GraphViz dot language. The vertex
// writer appends the attributes of vertex i (text after the index, before
// the ";").
#pragma once

#include <cstdio>
#include <string>

#include "game/Utilities/graph.h"

namespace KVG {

template <class V, class E, class Writer>
void WriteGraphViz(const Graph<V, E> *graph, const char *path, Writer &&writer)
{
  if (!graph)
    KVG_THROW("KVG::WriteGraphViz", "Graph pointer is NULL", 2);
  if (!graph->IsInitialized())
    KVG_THROW("KVG::WriteGraphViz", "Graph not initialized", 1);
  std::FILE *file = std::fopen(path, "w");
  if (!file)
    return;
  std::string out = "digraph G {\n";
  for (U32 i = 0; i < graph->NumVertices(); i++) {
    out += std::to_string(i);
    writer(out, i);
    out += ";\n";
  }
  for (U32 i = 0; i < graph->NumEdges(); i++) {
    const auto &edge = graph->GetEdgeAt(i);
    out += std::to_string(edge.source) + "->" + std::to_string(edge.target) + " ;\n";
  }
  out += "}\n";
  std::fwrite(out.data(), 1, out.size(), file);
  std::fclose(file);
}

} // namespace KVG
