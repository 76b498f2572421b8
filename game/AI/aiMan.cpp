#include "game/AI/aiMan.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/State/aiStructures.h"
#include "game/AI/aiFlocking.h"
#include "game/AI/aiObjectLinks.h"
#include "game/AI/combatMan.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/XMLElement.h"
#include "game/Utilities/XMLSettings.h"
#include "game/World/Trains/trainMan.h"

namespace KVG {

const char *const kAIManagerNode = "ai_manager";

namespace {

const char *const kFile = "AIMan";

[[noreturn]] void Fail(const char *function, S32 line, const KVString &message, S32 code)
{
  throw NewException(function, kFile, line, message, code);
}

// Runs a step, wrapping what it throws with the function's name.
template <class F> void Wrapped(const char *function, F step)
{
  try {
    step();
  } catch (Exception *e) {
    throw NewWrappedException(function, kFile, e);
  }
}

void CheckBlock(const XMLElement *block, const char *name, const char *function, const char *message)
{
  if (!block || !(block->GetName() == name))
    Fail(function, __LINE__, message, 14);
}

std::vector<const XMLElement *> ChildrenOf(const XMLElement *block)
{
  std::vector<const XMLElement *> children;
  for (S32 i = 0; i < block->GetChildCount(); i++)
    if (const XMLElement *child = block->GetChildAt(i))
      children.push_back(child);
  return children;
}

} // namespace

AIMan::AIMan()
    : mNextFlockId(0), mRunSimulation(false), mLoaded(false), mHappyInterval(10.0f)
{
  if (!sInstance)
    sInstance = this;
}

AIMan::~AIMan()
{
  if (sInstance == this)
    sInstance = nullptr;
  try {
    Destroy();
    Clear();
  } catch (Exception *e) {
    delete e;
  }
}

void AIMan::Update(F32 step)
{
  // Searches are served before anyone walks: a long step must not carry a
  // character far along its straight line first.
  for (auto &[name, grid] : mGrids)
    if (grid->HasPendingPaths())
      grid->ProcessPendingPaths();
  AdvanceStandInAgents(step);
  for (size_t i = 0; i < mFlocks.size();) {
    if (mFlocks[i]->IsFinished()) {
      mFlocks[i]->Clear();
      mFlocks.erase(mFlocks.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      i++;
    }
  }
}

void AIMan::Clear()
{
  Wrapped("KVG::AIMan::Clear", [&] {
    ClearStateMachines();
    ClearNodes();
    ClearComponents();
    ClearPathingGrids();
    ClearActions();
  });
  mLoaded = false;
}

void AIMan::Destroy()
{
  ClearStandInAgents();
  for (auto &flock : mFlocks)
    flock->Clear();
  mFlocks.clear();
}

AI_Flock *AIMan::CreateFlock()
{
  mFlocks.push_back(std::make_unique<AI_Flock>(mNextFlockId++));
  return mFlocks.back().get();
}

void AIMan::Init()
{
  Wrapped("KVG::AIMan::Init", [&] {
    XMLSettings *settings = gXMLSettings;
    const XMLElement *root = settings ? settings->FindElement(kAIManagerNode) : nullptr;
    if (root && !mLoaded)
      LoadFromXML(root);
  });
}

void AIMan::LoadFromXML(const XMLElement *root)
{
  const char *const function = "KVG::AIMan::LoadFromXML";
  if (!root)
    Fail(function, __LINE__, "XML root supplied was NULL. AIMan is uninitialized.", 18);
  if (!(root->GetName() == kAIManagerNode))
    Fail(function, __LINE__, KVString("Unexpected XML block: ") + root->GetName() + ", Expected: " + kAIManagerNode,
         14);
  Wrapped(function, [&] {
    // A load reads the values afresh; what it leaves out has its default.
    mHappyInterval = 10.0f;
    mRunSimulation = false;
    mSimulationPrototype.clear();
    ClearComponents();
    ClearStateMachines();
    ClearNodes();
    const XMLElement *block = root->FindChild("states");
    ValidatePointer(block);
    LoadStateNodes(block);
    ValidatePointer(block = root->FindChild("state_machines"));
    LoadStateMachines(block);
    ValidatePointer(block = root->FindChild("pathing_grids"));
    LoadPathingGrids(block);
    ValidatePointer(block = root->FindChild("actions"));
    LoadActions(block);
    ValidatePointer(block = root->FindChild("components"));
    LoadComponents(block);
    if (const XMLElement *e = root->FindChild("happy_interval"))
      mHappyInterval = e->GetFloat();
    if (const XMLElement *e = root->FindChild("simobj")) {
      const KVString name = e->GetText();
      Wrapped("KVG::AIMan::CloneComponent", [&] {
        if (!HasComponent(name.CStr()))
          Fail("KVG::AIMan::CloneComponent", __LINE__,
               KVString("pCmpFrom was NULL. Apparently '") + name + "' doesn't exit.", 17);
      });
      mSimulationPrototype = name.CStr();
    }
    if (const XMLElement *e = root->FindChild("runsim"))
      mRunSimulation = e->GetBool();
  });
  mLoaded = true;
}

void AIMan::LoadStateNodes(const XMLElement *block)
{
  const char *const function = "KVG::AIMan::LoadStateNodes";
  Wrapped(function, [&] {
    CheckBlock(block, "states", function, "Cannot load states. Invalid XML root was supplied.");
    for (const XMLElement *child : ChildrenOf(block)) {
      AIStateMachineNode *node = new AIStateMachineNode(child->GetName());
      const KVString objectName = KVString("AISMN_") + child->GetName();
      if (!node->registerObjectWithName(objectName.CStr())) {
        delete node;
        Fail(function, __LINE__, KVString("Cannot register the state node ") + child->GetName() + ".", 6);
      }
      // RegisterStateNode: a "name" child renames the node in the table.
      std::string key = child->GetName().CStr();
      if (const XMLElement *rename = child->FindChild("name"); rename && rename->GetText().Length())
        key = rename->GetText().CStr();
      auto it = mNodes.find(key);
      if (it != mNodes.end()) {
        it->second->deleteObject();
        mNodes.erase(it);
      }
      mNodes[key] = node;
    }
  });
}

void AIMan::LoadStateMachines(const XMLElement *block)
{
  const char *const function = "KVG::AIMan::LoadStateMachines";
  Wrapped(function, [&] {
    CheckBlock(block, "state_machines", function, "Cannot load state machines. Invalid XML root was supplied.");
    for (const XMLElement *child : ChildrenOf(block)) {
      auto machine = std::make_unique<AIStateMachine>();
      const std::string name = child->GetName().CStr();
      AIStateMachine *raw = machine.get();
      // A failed machine stays out of the table.
      raw->LoadFromXML(child);
      mMachines[name] = std::move(machine);
    }
  });
}

void AIMan::LoadPathingGrids(const XMLElement *block)
{
  const char *const function = "KVG::AIMan::LoadPathingGrids";
  Wrapped(function, [&] {
    CheckBlock(block, "pathing_grids", function,
               "Cannot load pre-defined pathing grids. Invalid XML root was supplied.");
    for (const XMLElement *child : ChildrenOf(block)) {
      const KVString name = child->GetText();
      if (!name.Length())
        Fail(function, __LINE__, KVString("A pathing grid of ") + child->GetName() + " has no name.", 1);
      auto grid = std::make_unique<AIPathingGrid>(name);
      grid->Init(500, 500);
      grid->SetCellSizeX(1.0f);
      grid->SetCellSizeY(1.0f);
      mGrids[name.CStr()] = std::move(grid);
    }
  });
}

void AIMan::LoadActions(const XMLElement *block)
{
  const char *const function = "KVG::AIMan::LoadActions";
  Wrapped(function, [&] {
    CheckBlock(block, "actions", function, "Cannot load pre-defined AI Actions. Invalid XML root was supplied.");
    for (const XMLElement *child : ChildrenOf(block))
      mActions[child->GetName().CStr()] = std::make_unique<AIActionDef>(child);
  });
}

void AIMan::LoadComponents(const XMLElement *block)
{
  const char *const function = "KVG::AIMan::LoadComponents";
  Wrapped(function, [&] {
    CheckBlock(block, "components", function,
               "Cannot load pre-defined AI components. Invalid XML root was supplied.");
    for (const XMLElement *child : ChildrenOf(block))
      mComponents[child->GetName().CStr()] = true;
  });
}

AIStateMachineNode *AIMan::GetState(const char *name) const
{
  if (!name || !name[0])
    throw NewWrappedException("KVG::AIMan::GetState", kFile,
                              NewException("KVG::AIMan::GetState", kFile, __LINE__,
                                           "Supplied AIStateMachineNode name is NULL.", 1));
  auto it = mNodes.find(name);
  return it == mNodes.end() ? nullptr : it->second;
}

AIStateMachine *AIMan::GetStateMachine(const char *name) const
{
  if (!name || !name[0])
    return nullptr;
  auto it = mMachines.find(name);
  return it == mMachines.end() ? nullptr : it->second.get();
}

bool AIMan::HasComponent(const char *name) const
{
  if (!name || !name[0])
    Fail("KVG::AIMan::GetComponent", __LINE__, "Supplied AIStateMachineNode name is NULL.", 1);
  return mComponents.count(name) != 0;
}

AIActionDef *AIMan::GetAction(const char *name) const
{
  if (!name)
    return nullptr;
  auto it = mActions.find(name);
  return it == mActions.end() ? nullptr : it->second.get();
}

AIPathingGrid *AIMan::GetPathingGrid(const char *name) const
{
  if (!name)
    return nullptr;
  auto it = mGrids.find(name);
  return it == mGrids.end() ? nullptr : it->second.get();
}

void AIMan::ResizePathingGrids(S32 sizeX, S32 sizeY)
{
  const char *const function = "KVG::AIMan::ResizePathingGrids";
  if (sizeX < 1)
    Fail(function, __LINE__, KVString("sizeX = ") + sizeX + ", an invalid size for the pathing grid.", 1);
  if (sizeY < 1)
    Fail(function, __LINE__, KVString("sizeY = ") + sizeY + ", an invalid size for the pathing grid.", 1);
  Wrapped(function, [&] {
    for (auto &[name, old] : mGrids) {
      if (!old)
        Fail(function, __LINE__, "A pathing grid is NULL. Unexpected value.", 17);
      auto fresh = std::make_unique<AIPathingGrid>(old->GetName());
      fresh->Init(sizeX, sizeY);
      fresh->SetCellSizeX(old->GetCellSizeX());
      fresh->SetCellSizeY(old->GetCellSizeY());
      for (S32 r = 0; r < std::min(sizeY, old->GetCellsY()); r++)
        for (S32 c = 0; c < std::min(sizeX, old->GetCellsX()); c++)
          fresh->SetCellByte(c, r, old->GetCellByte(c, r));
      old = std::move(fresh);
    }
  });
}

void AIMan::ClearStateMachines() { mMachines.clear(); }

void AIMan::ClearNodes()
{
  for (auto &[name, node] : mNodes)
    if (node)
      node->deleteObject();
  mNodes.clear();
}

void AIMan::ClearComponents() { mComponents.clear(); }
void AIMan::ClearPathingGrids() { mGrids.clear(); }
void AIMan::ClearActions() { mActions.clear(); }

} // namespace KVG

namespace {
// A failure of the AI system's set-up: one console line with its code and
// call chain; nothing is thrown past the script.
void Report(const char *function, KVG::Exception *e)
{
  Con::errorf("%s: %s (code %d, %s)", function, e->GetInnermostMessage().CStr(), e->GetCode(),
              e->GetCallStack().CStr());
  delete e;
}
} // namespace

ConsoleFunction(kvgBuildAISystem, void, 1, 1, "")
{
  try {
    KVG::TrainMan::GetSingleton()->LoadSettings();
    KVG::AIMan::GetSingleton()->Init();
    KVG::CombatMan::GetSingleton()->Init();
  } catch (KVG::Exception *e) {
    Report("kvgBuildAISystem", e);
  }
}

ConsoleFunction(kvgDestroyAISystem, void, 1, 1, "")
{
  try {
    KVG::CombatMan::GetSingleton()->Destroy();
    KVG::AIMan::GetSingleton()->Destroy();
    KVG::TrainMan::GetSingleton()->Clear();
  } catch (KVG::Exception *e) {
    Report("kvgDestroyAISystem", e);
  }
}
