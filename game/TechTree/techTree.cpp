/*
 * Turns XML tree graphs into tech objects, one per connection, and gives each graph vertex a state
 * by asking world hooks which buildings stand. The manager's builder makes or reuses a graph,
 * wraps it in a tree and runs a first update; the manager then stores the tech under the
 * connection's id. Trees hold a graph id and techs hold object ids, so each use looks its target
 * up again. States live in the graph, so trees over one graph share them. Updates and loads call
 * script while they run. Saving writes no ids or names, so loading needs matching techs built
 * beforehand.
 */
#include "game/TechTree/techTree.h"

#include <cstdio>
#include <string>

#include "console/builtins/builtinSupport.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/stringTable.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Utilities/XMLSettings.h"
#include "game/Utilities/graphBuilder.h"
#include "game/Utilities/graphManager.h"
#include "game/Utilities/graphWriter.h"
#include "game/Utilities/kvStringTable.h"
#include "platform/platform.h"
#include "sim/netConnection.h"
#include "src/kvg/FileStream.h"
#include "src/kvg/HookList.h"

namespace KVG {

IMPLEMENT_CONOBJECT(KVTechTree);
IMPLEMENT_CONOBJECT(KVTech);
IMPLEMENT_CONOBJECT(KVTechManager);

namespace {

// Shared by all trees. A change to the hooks or to the upgrade index reaches the vertex states at
// the next UpdateTree, not before.
TechWorldHooks gHooks;
TechWorldHooks &gTechWorld = gHooks;
KV_DECLARE_HOOK_TABLE(gTechWorld, isBuildingStanding, upgradeTarget);
S32 gUpgradeIndex = 0;

// Null both for text that finds no object and for an object that is no NetConnection.
NetConnection *FindConnection(const char *text)
{
  return dynamic_cast<NetConnection *>(Sim::findObject(text));
}

const char *IdText(SimObjectId id)
{
  // The ten digits of a 32-bit id and the terminator fit in 16 bytes.
  char *buffer = Con::getReturnBuffer(16);
  std::snprintf(buffer, 16, "%u", static_cast<unsigned>(id));
  return buffer;
}

} // namespace

void SetTechWorldHooks(const TechWorldHooks &hooks) { gHooks = hooks; }
S32 GetBuildingUpgradeIndex() { return gUpgradeIndex; }

// A vertex without a name element keeps its null name; such a name counts as not present and goes
// to script as an empty string.
void KVTechVertex::ReadXML(const XMLElement *element)
{
  if (const XMLElement *child = element->FindChild("name"))
    name = StringTable->insert(child->GetText().CStr(), true);
}

// If A upgrades to B and only B stands, A is present: the first hook refuses A, upgradeTarget
// gives B, and B passes on the next turn. A null or empty target ends the chain with false.
bool IsBuildingPresent(const char *name)
{
  if (!name || !name[0])
    return false;
  StringTableEntry current = StringTable->insert(name);
  std::set<StringTableEntry> seen;
  while (current && current[0]) {
    // Interning gives equal names equal pointers, so a set of pointers finds the repeat. Without
    // it a chain from A to B and back to A would loop forever.
    if (!seen.insert(current).second)
      return false;
    if (gHooks.isBuildingStanding && gHooks.isBuildingStanding(current))
      return true;
    const char *next = gHooks.upgradeTarget ? gHooks.upgradeTarget(current, gUpgradeIndex) : nullptr;
    if (!next)
      return false;
    current = StringTable->insert(next);
  }
  return false;
}

// ---- tree --------------------------------------------------------------------------

bool KVTechTree::onAdd() { return mGraphId != 0 && Parent::onAdd(); }
void KVTechTree::onRemove() { Parent::onRemove(); }

TechGraph *KVTechTree::GetGraph() const { return GraphManager::GetSingleton()->GetGraphAs<TechGraph>(mGraphId); }

// Gives the first match in index order, letter case ignored. The pointer leads into the shared
// graph and is good only as long as that graph exists.
KVTechVertex *KVTechTree::FindVertex(const char *name) const
{
  TechGraph *graph = GetGraph();
  if (!graph || !name)
    return nullptr;
  for (U32 i = 0; i < graph->NumVertices(); i++) {
    KVTechVertex &vertex = graph->GetVertex(i);
    if (vertex.name && dStricmp(vertex.name, name) == 0)
      return &vertex;
  }
  return nullptr;
}

// Works out every vertex from the hooks and reports each to script, changed or not; after a fresh
// build the old state reported is 4. The connection is only passed on to the callback, as id 0
// when null, and has no part in the state.
void KVTechTree::UpdateTree(NetConnection *connection)
{
  TechGraph *graph = GetGraph();
  if (!graph)
    return;
  for (U32 i = 0; i < graph->NumVertices(); i++) {
    KVTechVertex &vertex = graph->GetVertex(i);
    bool present = IsBuildingPresent(vertex.name);
    S32 state = present ? KVTechVertex::Built : KVTechVertex::Avail;
    // A missing parent outranks the vertex's own building: a standing building with one absent
    // parent gets 0, not 2. Parents are tested through the hooks and not by their stored state, so
    // the order of the vertices doesn't matter.
    TechGraph::Range parents = graph->GetParents(i);
    for (U32 p = 0; p < parents.Count(); p++)
      if (!IsBuildingPresent(graph->GetVertex(parents.At(p)).name)) {
        state = KVTechVertex::Unavail;
        break;
      }
    char connectionText[16], oldText[16], newText[16];
    std::snprintf(connectionText, sizeof(connectionText), "%u", connection ? connection->getId() : 0u);
    std::snprintf(oldText, sizeof(oldText), "%d", static_cast<int>(vertex.state));
    std::snprintf(newText, sizeof(newText), "%d", static_cast<int>(state));
    // Turns null if the callback deletes this tree, which a plain pointer could not show.
    SimObjectPtr<KVTechTree> safe(this);
    Con::executeMethodV(this, 5, "OnVertexChange", connectionText, vertex.name ? vertex.name : "", oldText, newText);
    // The callback may delete the tree or change its graph.
    if (!safe || graph != GetGraph() || i >= graph->NumVertices())
      return;
    // Stored after the callback, so a script that asks isVertexInState from inside it still sees
    // the old state.
    graph->GetVertex(i).state = state;
  }
}

// Reads the stored parent states, so the answer is as fresh as the last update or load. An unknown
// name or a tree without a graph counts as unblocked. If several vertices share the name, one
// parent that isn't built under any of them blocks it.
bool KVTechTree::IsUnblocked(const char *name) const
{
  TechGraph *graph = GetGraph();
  if (!graph || !name)
    return true;
  for (U32 i = 0; i < graph->NumVertices(); i++) {
    const KVTechVertex &vertex = graph->GetVertex(i);
    if (!vertex.name || dStricmp(vertex.name, name) != 0)
      continue;
    TechGraph::Range parents = graph->GetParents(i);
    for (U32 p = 0; p < parents.Count(); p++)
      if (graph->GetVertex(parents.At(p)).state != KVTechVertex::Built)
        return false;
  }
  return true;
}

bool KVTechTree::Save(FileStream &stream) const
{
  TechGraph *graph = GetGraph();
  if (!graph)
    return false;
  stream.WriteInt(static_cast<S32>(graph->NumVertices()));
  for (U32 i = 0; i < graph->NumVertices(); i++)
    stream.WriteInt(graph->GetVertex(i).state);
  return stream.IsGood();
}

// The graph must already exist with the saved number of vertices, and a different count is refused
// before any state changes. Vertices are matched by index alone, so a reordered graph of equal
// size would take the states wrongly.
bool KVTechTree::Load(FileStream &stream)
{
  TechGraph *graph = GetGraph();
  if (!graph)
    return false;
  S32 count = stream.ReadInt();
  if (!stream.IsGood() || count != static_cast<S32>(graph->NumVertices()))
    return false;
  for (U32 i = 0; i < graph->NumVertices(); i++) {
    KVTechVertex &vertex = graph->GetVertex(i);
    vertex.state = stream.ReadInt();
    // Available and built both report 1; only state 0 reports 0.
    Con::executeFunctionV(3, "OnTechChange", vertex.name ? vertex.name : "", vertex.state != 0 ? "1" : "0");
  }
  return stream.IsGood();
}

// ---- tech --------------------------------------------------------------------------

bool KVTech::onAdd()
{
  mTrees.clear();
  return Parent::onAdd();
}

// The tech owns its trees and deletes them by id, skipping those already gone. Their graphs stay
// with the builder.
void KVTech::onRemove()
{
  for (SimObjectId id : mTrees)
    if (SimObject *tree = Sim::findObjectById(id))
      tree->deleteObject();
  mTrees.clear();
  Parent::onRemove();
}

KVTechTree *KVTech::FindTree(const char *name) const
{
  for (SimObjectId id : mTrees) {
    KVTechTree *tree = dynamic_cast<KVTechTree *>(Sim::findObjectById(id));
    TechGraph *graph = tree ? tree->GetGraph() : nullptr;
    if (graph && name && graph->GetName() == name)
      return tree;
  }
  return nullptr;
}

void KVTech::UpdateTrees(NetConnection *connection)
{
  // The updates run script that may delete this tech, which empties mTrees; the copy keeps the
  // loop valid, and looking up each id skips trees deleted on the way.
  std::vector<SimObjectId> trees = mTrees;
  for (SimObjectId id : trees) {
    KVTechTree *tree = dynamic_cast<KVTechTree *>(Sim::findObjectById(id));
    if (tree && tree->GetGraph())
      tree->UpdateTree(connection);
  }
}

// A deleted tree keeps its place as a single 0 byte. Three trees with the second gone give 3, then
// 1 and a record, 0, 1 and a record.
bool KVTech::Save(FileStream &stream) const
{
  stream.WriteInt(static_cast<S32>(mTrees.size()));
  for (SimObjectId id : mTrees) {
    KVTechTree *tree = dynamic_cast<KVTechTree *>(Sim::findObjectById(id));
    stream.WriteByte(tree ? 1 : 0);
    if (tree && !tree->Save(stream))
      return false;
  }
  return stream.IsGood();
}

bool KVTech::Load(FileStream &stream)
{
  S32 count = stream.ReadInt();
  if (!stream.IsGood() || count != static_cast<S32>(mTrees.size()))
    return false;
  for (SimObjectId id : mTrees) {
    KVTechTree *tree = dynamic_cast<KVTechTree *>(Sim::findObjectById(id));
    U8 present = stream.ReadByte();
    // The byte must agree with whether this tree exists now. Otherwise the next bytes would be
    // read as the wrong tree's record.
    if (tree ? present != 1 : present != 0)
      return false;
    if (tree && !tree->Load(stream))
      return false;
  }
  return stream.IsGood();
}

// ---- builder -----------------------------------------------------------------------

KVTechBuilder::~KVTechBuilder() { ReleaseGraphs(); }

// Graphs are keyed by the hash of their name, so a second connection gets the graph the first one
// built, along with its current states.
TechGraph *KVTechBuilder::BuildGraph(const XMLElement *element)
{
  const XMLElement *nameElement = element ? element->FindChild("name") : nullptr;
  if (!nameElement)
    return nullptr;
  KVString name = nameElement->GetText();
  U32 id = HashString(name.CStr());
  GraphManager *manager = GraphManager::GetSingleton();
  if (GraphBase *existing = manager->GetGraph(id))
    // A task graph of the same name is no tech tree.
    return dynamic_cast<TechGraph *>(existing);
  TechGraph *graph = nullptr;
  try {
    graph = new TechGraph(0);
    GraphBuilder builder;
    builder.BuildGraph(element, graph);
  } catch (Exception *e) {
    // The exception is thrown as a pointer, so it is freed here, after its message has been read.
    // The graph is still null if its constructor threw.
    Con::errorf("KVTechBuilder: tree %s skipped: %s", name.CStr(), e->GetInnermostMessage().CStr());
    delete e;
    delete graph;
    return nullptr;
  }
  if (!manager->AddGraph(graph->GetName().CStr(), graph)) {
    delete graph;
    return nullptr;
  }
  // Only graphs made here are noted, so ReleaseGraphs leaves alone those that were found in the
  // manager.
  mMade.insert(HashString(graph->GetName().CStr()));
  return graph;
}

KVTechTree *KVTechBuilder::BuildTree(const XMLElement *element, NetConnection *connection)
{
  TechGraph *graph = BuildGraph(element);
  if (!graph)
    return nullptr;
  KVTechTree *tree = new KVTechTree;
  // Must come before registerObject, because onAdd refuses a graph id of 0. If registration fails,
  // the graph stays noted in mMade and is freed with the others.
  tree->SetGraph(HashString(graph->GetName().CStr()));
  if (!tree->registerObject()) {
    delete tree;
    return nullptr;
  }
  mUsed.insert(tree->GetGraphId());
  tree->UpdateTree(connection);
  return tree;
}

// A list path that isn't in the settings, or a child that gives no tree, is skipped. The tech is
// returned even when it ends up with no trees.
KVTech *KVTechBuilder::BuildTech(const std::vector<std::string> &treeLists, NetConnection *connection)
{
  if (!gXMLSettings)
    return nullptr;
  KVTech *tech = new KVTech;
  if (!tech->registerObject()) {
    delete tech;
    return nullptr;
  }
  for (const std::string &path : treeLists) {
    const XMLElement *list = gXMLSettings->GetElement(path.c_str());
    if (!list)
      continue;
    for (S32 i = 0; i < list->GetChildCount(); i++)
      if (KVTechTree *tree = BuildTree(list->GetChildAt(i), connection))
        tech->AddTree(tree);
  }
  return tech;
}

// Trees that outlive this call find no graph under their id, and their methods then answer as for
// a tree without one.
void KVTechBuilder::ReleaseGraphs()
{
  GraphManager *manager = GraphManager::GetSingleton();
  for (U32 id : mMade)
    if (GraphBase *graph = manager->GetGraph(id)) {
      // Taken out of the manager before deletion, so that no lookup can return a freed graph.
      manager->RemoveGraph(id, graph);
      delete graph;
    }
  mMade.clear();
  mUsed.clear();
}

// ---- manager -----------------------------------------------------------------------

KVTechManager::KVTechManager() = default;

// After onRemove both pointers are null and nothing is left to free. Deleting the map frees the
// map alone, not the KVTech objects in it.
KVTechManager::~KVTechManager()
{
  delete mBuilder;
  delete mTechs;
}

// Publishes the vertex states as script variables, so scripts can compare them with the values
// given to OnVertexChange.
void KVTechManager::initPersistFields()
{
  Parent::initPersistFields();
  Con::setIntVariable("$TECHV_UNAVAIL", KVTechVertex::Unavail);
  Con::setIntVariable("$TECHV_AVAIL", KVTechVertex::Avail);
  Con::setIntVariable("$TECHV_BUILT", KVTechVertex::Built);
  Con::setIntVariable("$TECHV_COUNT", KVTechVertex::Count);
  Con::setIntVariable("$TECHV_INVALID", KVTechVertex::Invalid);
}

bool KVTechManager::onAdd()
{
  if (!Parent::onAdd())
    return false;
  mTreeLists.clear();
  // The builder and the map exist only between onAdd and onRemove; outside that time the methods
  // that need them find null and answer null or false.
  mBuilder = new KVTechBuilder;
  mTechs = new std::map<SimObjectId, KVTech *>;
  return true;
}

void KVTechManager::onRemove()
{
  // The techs and their trees go before the builder, so the graphs are deleted only after the
  // trees that use them.
  if (mTechs) {
    for (auto &entry : *mTechs)
      entry.second->deleteObject();
    delete mTechs;
    mTechs = nullptr;
  }
  mTreeLists.clear();
  delete mBuilder;
  mBuilder = nullptr;
  Parent::onRemove();
}

void KVTechManager::AddTreeList(const char *path)
{
  if (path && path[0])
    mTreeLists.push_back(path);
}

KVTech *KVTechManager::FindTech(NetConnection *connection) const
{
  if (!mTechs || !connection)
    return nullptr;
  auto found = mTechs->find(connection->getId());
  return found == mTechs->end() ? nullptr : found->second;
}

// One tech per connection: a repeated call returns the first. Lists added later count for this
// connection only after ClearTech and a new build.
KVTech *KVTechManager::BuildTech(NetConnection *connection)
{
  if (!mBuilder || !mTechs || !connection)
    return nullptr;
  if (KVTech *tech = FindTech(connection))
    return tech;
  KVTech *tech = mBuilder->BuildTech(mTreeLists, connection);
  // Entered after the build, so script called during the first update finds no tech for this
  // connection yet. A failed build leaves no entry, and the next call tries again.
  if (tech)
    (*mTechs)[connection->getId()] = tech;
  return tech;
}

void KVTechManager::ClearTech(NetConnection *connection)
{
  KVTech *tech = FindTech(connection);
  if (!tech)
    return;
  // Erased first, so that script run by the deletion can't look up a tech that is going away. The
  // graphs stay with the builder, and a rebuild takes them up with their last states.
  mTechs->erase(connection->getId());
  tech->deleteObject();
}

// The map gives ascending connection ids, but neither the ids nor the number of techs is written.
bool KVTechManager::Save(FileStream &stream) const
{
  if (!mTechs)
    return false;
  for (const auto &entry : *mTechs)
    if (!entry.second->Save(stream))
      return false;
  return stream.IsGood();
}

// Techs take their records purely by position, so they must be built first, in the same number and
// id order as when saved. On failure the techs already read keep their loaded states.
bool KVTechManager::Load(FileStream &stream)
{
  if (!mTechs)
    return false;
  for (const auto &entry : *mTechs)
    if (!entry.second->Load(stream))
      return false;
  return stream.IsGood();
}

} // namespace KVG

using namespace KVG;

// Sets the index only; trees show the effect once they are updated.
ConsoleFunction(KVGSetBuildingUpgrade, void, 2, 2, "") { gUpgradeIndex = dAtoi(argv[1]); }

ConsoleMethod(KVTechManager, addTreeList, void, 3, 3, "") { object->AddTreeList(argv[2]); }
// Answers "0" when no tech could be had.
ConsoleMethod(KVTechManager, buildTech, const char *, 3, 3, "")
{
  KVTech *tech = object->BuildTech(FindConnection(argv[2]));
  return IdText(tech ? tech->getId() : 0);
}
ConsoleMethod(KVTechManager, getTech, const char *, 3, 3, "")
{
  KVTech *tech = object->FindTech(FindConnection(argv[2]));
  return IdText(tech ? tech->getId() : 0);
}
ConsoleMethod(KVTechManager, clearTech, void, 3, 3, "") { object->ClearTech(FindConnection(argv[2])); }
ConsoleMethod(KVTechManager, saveToFile, bool, 2, 2, "")
{
  KVG::FileStream *stream = KVSaveManager::GetSaveStream();
  return stream && object->Save(*stream);
}
ConsoleMethod(KVTechManager, loadFromFile, bool, 2, 2, "")
{
  KVG::FileStream *stream = KVSaveManager::GetLoadStream();
  return stream && object->Load(*stream);
}
ConsoleMethod(KVTechManager, outputTechTree, void, 4, 5, "")
{
  KVTech *tech = object->FindTech(FindConnection(argv[2]));
  KVTechTree *tree = tech ? tech->FindTree(argv[3]) : nullptr;
  TechGraph *graph = tree ? tree->GetGraph() : nullptr;
  if (!graph)
    return;
  // The file name is optional: a graph named Roads is written to Roads.dot.
  std::string file = argc > 4 ? argv[4] : std::string(graph->GetName().CStr()) + ".dot";
  if (!Con::checkScriptWritePath("outputTechTree", file.c_str()))
    return;
  // Indexed by vertex state: 0 red, 1 green, 2 blue, 3 and 4 orange. The range test below gives a
  // loaded value outside 0 to 4 orange too, instead of reading past the array.
  static const char *const kColours[] = {"red", "green", "blue", "orange", "orange"};
  WriteGraphViz(graph, file.c_str(), [&](std::string &out, U32 i) {
    const KVTechVertex &vertex = graph->GetVertex(i);
    S32 s = vertex.state;
    out += std::string(" [label=\"") + (vertex.name ? vertex.name : "") + "\" style=filled fillcolor=" +
           (s >= 0 && s <= 4 ? kColours[s] : "orange") + "]";
  });
}
ConsoleMethod(KVTech, getTree, const char *, 3, 3, "")
{
  KVTechTree *tree = object->FindTree(argv[2]);
  return IdText(tree ? tree->getId() : 0);
}
// An unknown connection still updates the trees, with connection id 0 given to the callbacks;
// updateTree below does nothing in that case.
ConsoleMethod(KVTech, resetTrees, void, 3, 3, "") { object->UpdateTrees(FindConnection(argv[2])); }
ConsoleMethod(KVTechTree, getTreeName, const char *, 2, 2, "")
{
  TechGraph *graph = object->GetGraph();
  return graph ? Con::returnText(graph->GetName().CStr()) : "";
}
ConsoleMethod(KVTechTree, hasVertex, bool, 3, 3, "") { return object->FindVertex(argv[2]) != nullptr; }
// False for an unknown vertex, whatever state is asked for.
ConsoleMethod(KVTechTree, isVertexInState, bool, 4, 4, "")
{
  KVTechVertex *vertex = object->FindVertex(argv[2]);
  return vertex && vertex->state == dAtoi(argv[3]);
}
ConsoleMethod(KVTechTree, updateTree, void, 3, 3, "")
{
  if (NetConnection *connection = FindConnection(argv[2]))
    object->UpdateTree(connection);
}
ConsoleMethod(KVTechTree, IsUnblocked, bool, 3, 3, "") { return object->IsUnblocked(argv[2]); }
