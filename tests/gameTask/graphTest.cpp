/*
 * Task graphs are built from XML text, or by hand through indices, and checked for their contents
 * and for the exact text of their errors. Errors are thrown as pointers to Exception, so the two
 * helpers catch them, copy the message out, delete the object and return a string, empty when
 * nothing was thrown. The cases then compare strings instead of handling exceptions. The graph
 * manager case works on the shared singleton and removes what it registered.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "game/Task/taskVertex.h"
#include "game/Utilities/graphBuilder.h"
#include "game/Utilities/graphManager.h"
#include "game/Utilities/kvStringTable.h"
#include "taskTestSupport.h"

using KVG::Exception;
using KVG::TaskGraph;

namespace {

// The innermost message of what building the text throws, or "" when
// nothing is thrown; the graph is kept in out.
std::string BuildError(const std::string &text, std::unique_ptr<TaskGraph> &out)
{
  Con::evaluate(kTaskScripts);
  RecordingSink sink;
  auto document = ParseText(text, sink);
  // Made before the try, so the caller can still count what was built before a failure.
  out = std::make_unique<TaskGraph>(0);
  try {
    KVG::GraphBuilder builder;
    builder.BuildGraph(document->GetTopElement(), out.get());
  } catch (Exception *e) {
    // Copied before the delete, since the text is reached through the exception.
    std::string message = e->GetInnermostMessage().CStr();
    delete e;
    return message;
  }
  return "";
}

// Gives "function: message" of the innermost throw, so a case also checks which operation reported
// the error.
std::string Thrown(const std::function<void()> &f)
{
  try {
    f();
  } catch (Exception *e) {
    std::string message = std::string(e->GetInnermostFunction().CStr()) + ": " + e->GetInnermostMessage().CStr();
    delete e;
    return message;
  }
  return "";
}

} // namespace

TEST(GraphBuilder, ReadsVerticesAndEdgesInDocumentOrder)
{
  // The counts are those left when building stops. A failed edge keeps the vertices before it: the
  // edge naming "A" ends with 1 vertex and 0 edges. The rows also fix that the root tag and vertex
  // names are case sensitive, that the graph's name may be an attribute or a child, and that a
  // vertex's name does not serve as the graph's.
  struct Case {
    const char *text;
    const char *error;
    U32 vertices;
    U32 edges;
  } cases[] = {
      {"<graph><name>g</name></graph>", "", 0, 0},
      {"<Graph><name>g</name></Graph>", "XML pointer provided is not a graph", 0, 0},
      {"<graph><vertex><name>a</name></vertex></graph>", "Graph missing \"name\": graph", 0, 0},
      {"<graph name=\"g\"><vertex><name>a</name></vertex><vertex><name>a</name><count>5</count></vertex></graph>", "",
       1, 0},
      {"<graph><name>g</name><edge><src_vertex>a</src_vertex><dst_vertex>a</dst_vertex></edge>"
       "<vertex><name>a</name></vertex></graph>",
       "Invalid vertex name: a", 0, 0},
      {"<graph><name>g</name><vertex><name>a</name></vertex><edge><src_vertex>A</src_vertex>"
       "<dst_vertex>a</dst_vertex></edge></graph>",
       "Invalid vertex name: A", 1, 0},
      {"<graph><name>g</name><vertex_list><vertex><name>a</name></vertex><vertex><name>b</name></vertex>"
       "</vertex_list><edge_list><edge><src_vertex>a</src_vertex><dst_vertex>b</dst_vertex></edge>"
       "<edge><src_vertex>a</src_vertex><dst_vertex>b</dst_vertex></edge></edge_list></graph>",
       "", 2, 2},
      {"<graph><name>g</name><vertex><name>a</name></vertex><edge><src_vertex>a</src_vertex></edge></graph>",
       "Failed to find dst_vertex in edge", 1, 0},
  };
  for (const Case &c : cases) {
    std::unique_ptr<TaskGraph> graph;
    EXPECT_EQ(BuildError(c.text, graph), c.error) << c.text;
    EXPECT_EQ(graph->NumVertices(), c.vertices) << c.text;
    EXPECT_EQ(graph->NumEdges(), c.edges) << c.text;
  }
  std::unique_ptr<TaskGraph> graph;
  BuildError("<graph name=\"g\"><vertex><name>a</name></vertex><vertex><name>a</name><count>5</count></vertex></graph>",
             graph);
  // A vertex without a count element has count 1, so a 5 here would mean that the duplicate had
  // replaced it.
  EXPECT_EQ(graph->GetVertex(0).GetCount(), 1) << "the first vertex of a name wins";
}

TEST(Graph, BadIndicesAreReportedByTheOperation)
{
  TaskGraph empty(0);
  TaskGraph pair(2);
  // Two equal edges give vertex 1 the parents at index 0 and 1, so 2 is the first index out of
  // bounds.
  pair.AddEdge(0, 1);
  pair.AddEdge(0, 1);
  const std::string prefix = "KVG::Graph<class KVG::TaskVertex,class KVG::DefBundle>::";
  EXPECT_EQ(Thrown([&] { empty.GetVertexPtr(0); }),
            prefix + "GetVertexPtr: There are no vertices to obtain a vertex pointer");
  EXPECT_EQ(Thrown([&] { pair.GetVertexPtr(-1); }), prefix + "GetVertexPtr: Invalid index used to obtain a vertex pointer");
  EXPECT_EQ(Thrown([&] { pair.GetParent(1, 2); }), prefix + "GetParent: Vertex parent index is out of bounds");
  EXPECT_EQ(Thrown([&] { pair.GetParent(1, -1); }), prefix + "GetParent: Vertex parent index is out of bounds");
  EXPECT_EQ(Thrown([&] { pair.GetParent(1, 1); }), "");
  EXPECT_EQ(pair.GetParents(1).Count(), 2u) << "parallel edges are kept";
  // Index 4 needs vertices 0 to 4, hence 5.
  pair.AddEdge(1, 4);
  EXPECT_EQ(pair.NumVertices(), 5u) << "an edge to a later index grows the vertex array";
}

TEST(GraphManager, IdsIgnoreLetterCaseAndRemovalNeedsTheSameGraph)
{
  KVG::GraphManager *manager = KVG::GraphManager::GetSingleton();
  TaskGraph first(0), second(0);
  ASSERT_TRUE(manager->AddGraph("Harvest", &first));
  EXPECT_FALSE(manager->AddGraph("HARVEST", &second));
  EXPECT_FALSE(manager->RemoveGraph(KVG::HashString("harvest"), &second));
  EXPECT_EQ(manager->GetGraph(KVG::HashString("harvest")), &first);
  // The graphs live on the stack, so the registered one must leave the singleton before the case
  // ends.
  EXPECT_TRUE(manager->RemoveGraph(KVG::HashString("harvest"), &first));
  EXPECT_EQ(manager->GetGraph(KVG::HashString("harvest")), nullptr);
}
