// The task debug output: a task's state dump (".txt") and its graph in the
// GraphViz dot language (".dot"), both in the folder "graph" below the
// working folder. Names that scripts or the task XML give are reduced to
// plain file names there.
#include <cstdio>
#include <string>

#include "console/builtins/builtinSupport.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/Task/graphDB.h"
#include "game/Task/taskManager.h"
#include "game/Task/taskVertexState.h"
#include "game/Utilities/graphWriter.h"
#include "game/Utilities/kvStringTable.h"
#include "platform/platformFile.h"
#include "src/kvg/FileStream.h"

namespace KVG {

namespace {

// The last path component with separators, control characters and the
// characters file systems refuse replaced; empty for nothing usable.
std::string PlainFileName(const char *name)
{
  // A null name is treated as an empty one, as std::string must not be built from a null pointer.
  std::string text = name ? name : "";
  // Both kinds of slash count on all platforms, so "a\b/c" gives "c". A name that ends in a slash
  // leaves nothing, which GraphFilePath then refuses.
  size_t slash = text.find_last_of("/\\");
  if (slash != std::string::npos)
    text = text.substr(slash + 1);
  // The cast to unsigned matters where char is signed: bytes from 0x80 up would be negative there,
  // count as control characters and turn the letters of UTF-8 names into underscores. "a:b?"
  // becomes "a_b_".
  for (char &c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|')
      c = '_';
  // These two name folders, not files.
  if (text == "." || text == "..")
    text.clear();
  return text;
}

// "<working folder>/graph/<file>", checked against the write-path rule;
// empty when refused.
std::string GraphFilePath(const char *caller, const char *name, const char *extension)
{
  std::string file = PlainFileName(name);
  if (file.empty()) {
    Con::errorf("%s: '%s' is not a file name.", caller, name ? name : "");
    return std::string();
  }
  std::string path = std::string(Platform::getCurrentDirectory()) + "/graph/" + file + extension;
  if (!Con::checkScriptWritePath(caller, path.c_str(), name))
    return std::string();
  // Runs only after the path has passed the check, so a refused name creates no folder.
  Platform::createPath(path.c_str());
  return path;
}

} // namespace

// Bijective base 26: 0 "A", 25 "Z", 26 "AA".
std::string TaskLetterCode(U32 n)
{
  std::string code;
  // Widened to 64 bits before adding 1, since 0xFFFFFFFF + 1 would wrap to 0 in 32 bits and give
  // an empty code.
  U64 value = static_cast<U64>(n) + 1;
  while (value > 0) {
    // The step down before each digit makes the base bijective, with no zero digit. For n = 27 the
    // value is 28: 27 % 26 gives "B", 27 / 26 leaves 1, which steps down to 0 and gives "A", so
    // the code is "AB".
    value--;
    code.insert(code.begin(), static_cast<char>('A' + value % 26));
    value /= 26;
  }
  return code;
}

// Appends the attributes of vertex i, then one record node for each of its functions and a cluster
// around them. Each further statement starts with its own ";" and line break, so the text ends
// without one. A vertex without a state in the task manager adds nothing.
void WriteTaskVertex(std::string &out, const TaskGraph *graph, U32 taskId, U32 i)
{
  const TaskVertex &vertex = graph->GetVertex(i);
  TaskVertexState *state = TaskManager::GetSingleton()->FindVertexState(taskId, HashString(vertex.GetName().CStr()));
  if (!state)
    return;
  static const char *const kColours[] = {"orange", "pink", "palegreen", "lightblue", "lightgray"};
  S32 s = state->GetState();
  // States 1 to 4 index the table, so 3 gives "lightblue"; 0 and anything out of range fall back
  // to orange, which also keeps the index inside the array.
  const char *colour = s >= 1 && s <= 4 ? kColours[s] : "orange";
  out += " [shape=ellipse,label=\"\\\"";
  out += vertex.GetName().CStr();
  out += "\\\"\\n";
  out += GetVertexStateName(s);
  if (s == TSV_AVAIL) {
    out += "\\n";
    out += state->GetProgressText().CStr();
  }
  out += "\" style=filled fillcolor=";
  out += colour;
  out += "]";
  std::string index = std::to_string(i);
  std::vector<std::string> written;
  // Counts on across the function types instead of starting again for each, which keeps the node
  // names of one vertex unique. With two functions of one type and one of a later type, vertex 3
  // gets info3A, info3B and info3C.
  U32 n = 0;
  for (S32 t = 0; t < TSF_COUNT; t++)
    for (S32 j = 0; j < vertex.GetFunctionCount(t); j++, n++) {
      out += ";\n";
      bool done = state->IsFunctionComplete(t, j);
      // Functions still to be completed are marked with asterisks around the type name and a
      // stronger colour.
      const char *marker = done ? "" : "*";
      std::string node = "info" + index + TaskLetterCode(n);
      out += node + " [shape=record,label=\"{" + marker + GetFunctionTypeName(t) + marker;
      if (const TaskVertex::Function *function = vertex.FindFunction(t, j))
        for (const auto &info : *function)
          out += std::string("|{") + info.second.CStr() + "|" + GetInfoTagName(info.first) + "}";
      out += std::string("}\" style=filled fillcolor=") + (done ? "mintcream" : "palegreen") + "]";
      // Links each function node to the one before it, so they form a chain in the order they are
      // written; the first has no predecessor.
      if (n > 0)
        out += ";\ninfo" + index + TaskLetterCode(n - 1) + "->" + node + " [arrowhead=none color=lightcyan]";
      written.push_back(node);
    }
  if (!written.empty()) {
    // GraphViz draws a subgraph as a box only if its name starts with "cluster". The bare index
    // puts the vertex's own node into the box beside its function nodes.
    out += ";\nsubgraph \"cluster_sub" + index + "\" {style=filled; fillcolor=lightcyan; " + index;
    for (const std::string &node : written)
      out += "; " + node;
    out += "}";
  }
}

static void WriteTaskDot(const TaskGraph *graph, U32 id, const char *path)
{
  WriteGraphViz(graph, path, [&](std::string &out, U32 i) { WriteTaskVertex(out, graph, id, i); });
}

bool TaskManager::LogGraph(U32 id, bool markedOnly, const char *base)
{
  TaskGraph *graph = GetTaskGraph(id);
  if (!graph || !mGeneral || !mSecond)
    return false;
  // A given base replaces the graph's name in the file names only; the heading in the text file
  // still shows the graph's name.
  const char *name = base ? base : graph->GetName().CStr();
  std::string text = GraphFilePath("LogGraph", name, ".txt");
  std::string dot = GraphFilePath("LogGraph", name, ".dot");
  // Both paths are settled before either file is opened, so a refused name writes neither.
  if (text.empty() || dot.empty())
    return false;
  {
    FileStream stream(text.c_str(), FileStream::Write);
    std::string head = std::string(graph->GetName().CStr()) + "\r\n";
    stream.WriteRaw(head.data(), static_cast<S32>(head.size()));
    // When the general database returns false, the log ends here: the stream is closed and no
    // ".dot" file is written.
    if (!mGeneral->DumpVertices(stream, id, markedOnly)) {
      stream.Close();
      return false;
    }
    mSecond->DumpVertices(stream, id, markedOnly);
    stream.Close();
  }
  try {
    WriteTaskDot(graph, id, dot.c_str());
  } catch (Exception *e) {
    KVG_RETHROW("KVG::TaskManager::LogGraph", e);
  }
  return true;
}

} // namespace KVG

using namespace KVG;

// The argument is the task's name, hashed to its id. False asks for all vertices and not just the
// marked ones.
ConsoleFunction(LogGraph, void, 2, 2, "") { TaskManager::GetSingleton()->LogGraph(HashString(argv[1]), false, nullptr); }

// The fixed base name makes each call write to the same two files, graph/temp.txt and
// graph/temp.dot, whatever the task.
ConsoleFunction(LogGraphTemp, void, 2, 2, "") { TaskManager::GetSingleton()->LogGraph(HashString(argv[1]), false, "temp"); }

ConsoleFunction(KVGOutputDebugTask, void, 2, 3, "")
{
  U32 id = HashString(argv[1]);
  TaskGraph *graph = TaskManager::GetSingleton()->GetTaskGraph(id);
  if (!graph)
    return;
  std::string name = argc > 2 ? argv[2] : std::string(graph->GetName().CStr());
  // A given name keeps its own extension.
  std::string path = GraphFilePath("KVGOutputDebugTask", name.c_str(), argc > 2 ? "" : ".dot");
  if (path.empty())
    return;
  WriteTaskDot(graph, id, path.c_str());
}
