/*
 * Plays the part of the game world for the disaster tests. The constructor loads a small AI setup,
 * makes the datablocks and fills the world hooks. From then on a disaster's question or command
 * goes through a hook to plain records keyed by object id, while position and health stay on the
 * real game objects. Take, Restore and Describe copy, put back and print that state so that runs
 * can be compared. The town must be alive while its hooks are in use; the destructor unhooks it.
 */
#include "disasterTown.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "../gameAI/xmlTestSupport.h"
#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "disasterTestEnv.h"
#include "game/AI/aiMan.h"
#include "game/AI/cCmpAI.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Utilities/Exception.h"
#include "game/ObjectSystem/iComponent.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Trains/trainMan.h"
#include "src/kvg/FileStream.h"

using namespace KVG;

// The hooks capture nothing and find the town through this pointer, so one town at a time can
// serve them.
DisasterTown *DisasterTown::sTown = nullptr;

namespace {
DisasterTown &T() { return *DisasterTown::sTown; }
// Looks up without inserting, unlike B(), so asking about a stranger leaves the map as it was.
// isBuilding turns the null into its answer; the other building hooks use the record at once and
// expect an object that has one.
TownBuilding *Bld(KVGameObj *o)
{
  auto it = T().buildings.find(DisasterTown::Id(o));
  return it == T().buildings.end() ? nullptr : &it->second;
}
TownCharacter *Chr(KVGameObj *o)
{
  auto it = T().characters.find(DisasterTown::Id(o));
  return it == T().characters.end() ? nullptr : &it->second;
}
// Ids whose object has been deleted are skipped and the rest keep their order, so a deleted object
// drops out of the answer while its record stays.
void ListIds(const std::vector<S32> &ids, std::vector<KVGameObj *> &out)
{
  for (S32 id : ids)
    if (KVGameObj *o = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(id))))
      out.push_back(o);
}
// Gives "employ Bob" for a named object and "employ 1234" for one without a name; a null object is
// written as 0.
void Note(const std::string &what, KVGameObj *o)
{
  T().log.push_back(what + " " + std::string(o && o->getName() ? o->getName() : std::to_string(DisasterTown::Id(o))));
}

// The afflictions are retained actions whose machines hold them blocked
// while they run (so a sick character cannot fall sick again) and end once
// the character is well; "setciv" and "quitjob" end at once.
const char *const kTownAI =
    "<ai_manager><states><Sick/><Cursed/><Done/></states><state_machines>"
    "<m_setsick><state node=\"Sick\" exit=\"STATE COMPLETE\"/></m_setsick>"
    "<m_setcursed><state node=\"Cursed\" exit=\"STATE COMPLETE\"/></m_setcursed>"
    "<m_setciv><state node=\"Done\" exit=\"STATE COMPLETE\"/></m_setciv>"
    "<m_quitjob><state node=\"Done\" exit=\"STATE COMPLETE\"/></m_quitjob></state_machines>"
    "<pathing_grids><g>land</g></pathing_grids><actions>"
    "<setsick><priority>5</priority><retained>1</retained></setsick>"
    "<setcursed><priority>5</priority><retained>1</retained></setcursed>"
    "<setciv><priority>5</priority></setciv><quitjob><priority>5</priority></quitjob></actions>"
    "<components><com_town><actions><setsick>m_setsick</setsick><setcursed>m_setcursed</setcursed>"
    "<setciv>m_setciv</setciv><quitjob>m_quitjob</quitjob></actions></com_town></components></ai_manager>";

// $TownWell[%ai] is the same global that Heal names by joining "$TownWell" and the component's id.
// While it is unset the action stays disabled and the machine keeps its state; once it is set the
// action is enabled again and the machine ends.
const char *const kTownAIScripts =
    "function TownAfflicted(%ai, %action) {"
    "  if ($TownWell[%ai]) { %ai.EnableAction(%action); ReturnValue(%ai, EndStateMachine()); }"
    "  else { %ai.DisableAction(%action); ReturnValue(%ai, -1); } }"
    "function AISMN_Sick::Update(%this, %ai) { TownAfflicted(%ai, \"setsick\"); }"
    "function AISMN_Cursed::Update(%this, %ai) { TownAfflicted(%ai, \"setcursed\"); }"
    "function AISMN_Done::Update(%this, %ai) { ReturnValue(%ai, EndStateMachine()); }";

// Stricter than a plain lookup: an object that is still found by id but already being removed
// counts as gone, so its AI is neither run nor saved.
KVGameObj *Live(S32 id)
{
  KVGameObj *o = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(id)));
  return o && o->isProperlyAdded() && !o->isRemoved() ? o : nullptr;
}
} // namespace

S32 DisasterTown::Id(KVGameObj *object) { return object ? S32(object->getId()) : 0; }

DisasterTown::DisasterTown()
{
  sTown = this;
  trainMan = std::make_unique<TrainMan>();
  mManagers.emplace();
  RecordingSink sink;
  auto settings = ParseText(kTownAI, sink);
  // The loader throws a pointer, which the handler has to delete. A failure is reported to the
  // test without leaving the constructor, so the hooks below are still filled.
  try {
    AIMan::GetSingleton()->LoadFromXML(settings->GetTopElement());
  } catch (Exception *e) {
    ADD_FAILURE() << "the town's AI settings: " << e->GetInnermostMessage().CStr();
    delete e;
  }
  Con::evaluate(kTownAIScripts);
  // TownHouse stands for the whole set. Datablocks survive the fixture's clean-up, so a second
  // town in the same binary finds them and does not declare them again.
  if (!Sim::findObject("TownHouse"))
    Con::evaluate("datablock CCmpAIData(TownAI) { aicmp = \"com_town\"; };"
                  "datablock KVGameObjData(TownHouse) { healthMax = 100; };"
                  "datablock KVGameObjData(TownMine) { healthMax = 100; };"
                  "datablock KVGameObjData(TownPerson) { healthMax = 100; };"
                  "datablock KVGameObjData(TownRubble) { healthMax = 100; };"
                  "datablock KVGameObjData(TownFunnel) { healthMax = 100; };");
  DisasterWorldHooks &w = DisasterWorld();
  w.serverBuildings = [](std::vector<KVGameObj *> &out) { ListIds(T().buildingOrder, out); };
  w.serverCharacters = [](std::vector<KVGameObj *> &out) { ListIds(T().characterOrder, out); };
  w.isBuilding = [](KVGameObj *o) { return Bld(o) != nullptr; };
  w.buildingState = [](KVGameObj *o) { return Bld(o)->state; };
  w.isVulnerable = [](KVGameObj *o) { return Bld(o)->vulnerable; };
  w.isFlammable = [](KVGameObj *o) { return Bld(o)->flammable; };
  w.isOnFire = [](KVGameObj *o) { return Bld(o)->fire > 0.0f; };
  w.fireStrength = [](KVGameObj *o) { return Bld(o)->fire; };
  // The log marks changes, not amounts: adding 0.5 to a cold building notes "catch", while another
  // 0.5 makes it 1.0 and notes nothing.
  w.addFire = [](KVGameObj *o, F32 s) {
    if (Bld(o)->fire <= 0.0f && s > 0.0f)
      Note("catch", o);
    Bld(o)->fire += s;
  };
  // Fire stops at zero: 0.3 less 0.5 gives 0 and one "out". A building that was not burning notes
  // nothing.
  w.removeFire = [](KVGameObj *o, F32 s) {
    TownBuilding *b = Bld(o);
    const bool was = b->fire > 0.0f;
    b->fire = std::max(0.0f, b->fire - s);
    if (was && b->fire <= 0.0f)
      Note("out", o);
  };
  // The pointer leads into the record's own string, so it holds until produce is changed or the
  // record goes.
  w.productionName = [](KVGameObj *o) { return Bld(o)->produce.c_str(); };
  w.setProductionFactor = [](KVGameObj *o, F32 f) { Bld(o)->factor = f; };
  w.employeeCount = [](KVGameObj *o) { return S32(Bld(o)->employees.size()); };
  // The index is not checked here; it must be at least 0 and below employeeCount.
  w.employee = [](KVGameObj *o, S32 i) { return Bld(o)->employees[i]; };
  w.characterState = [](KVGameObj *o) { return Chr(o) ? Chr(o)->state : -1; };
  // Employment is kept on both sides, so the id leaves the staff lists as well as the worker's own
  // record. Clearing just one side would make building and worker disagree.
  w.unemploy = [](KVGameObj *o) {
    TownCharacter *c = Chr(o);
    if (!c)
      return;
    for (auto &[id, b] : T().buildings)
      std::erase(b.employees, Id(o));
    c->work = 0;
    Note("unemploy", o);
  };
  w.employ = [](KVGameObj *worker, KVGameObj *building) { T().Employ(worker, building); };
  w.workObject = [](KVGameObj *o) { return Chr(o)->work; };
  // Old work and the prop flag are handed out even when the character is not collecting; the
  // return value alone tells whether he is.
  w.collecting = [](KVGameObj *o, S32 *old, bool *prop) {
    *old = Chr(o)->oldWork;
    *prop = Chr(o)->collectionProp;
    return Chr(o)->collecting;
  };
  w.setOldWorkObject = [](KVGameObj *o, S32 id) { Chr(o)->oldWork = id; };
  w.shakeCamera = [](F32 t, F32 d) { T().shakes.emplace_back(t, d); };
  w.hasResourceObject = [] { return T().hasResourceObject; };
  // False means there is no figure at all, for want of a resource object or of an entry for the
  // type, and count is left untouched. A listed type with 0 left still answers true.
  w.resourceCount = [](S32 type, S64 *count) {
    auto it = T().resources.find(type);
    if (!T().hasResourceObject || it == T().resources.end())
      return false;
    *count = it->second;
    return true;
  };
  // Taking more than there is leaves 0, as with 3 less 5. An unlisted type gets an entry of 0 and
  // is known to resourceCount from then on.
  w.removeResource = [](S32 type, S64 amount) { T().resources[type] = std::max<S64>(0, T().resources[type] - amount); };
  // The return value says whether the icon is known, active whether it is in use.
  w.iconActive = [](const char *name, bool *active) {
    auto it = T().icons.find(name);
    if (it == T().icons.end())
      return false;
    *active = it->second;
    return true;
  };
  w.setIconActive = [](const char *name, bool active) { T().icons[name] = active; };
}

namespace {
class StandInComponent : public SimObject, public IComponent {
public:
  explicit StandInComponent(S32 cid) : mCid(cid) {}
  S32 GetComponentId() const override { return mCid; }
  SimObject *GetSimObject() override { return this; }

private:
  S32 mCid;
};
// Weak pointers, because a component may be deleted before the town is; the destructor deletes
// those that are left.
std::vector<SimObjectPtr<SimObject>> gStandIns;
} // namespace

std::string DisasterTown::Component(KVGameObj *owner, S32 cid)
{
  auto *component = new StandInComponent(cid);
  // A component that fails to register is not in the sim, so it is freed with delete and the
  // script gets "0", the id of no object.
  if (!component->registerObject()) {
    delete component;
    return "0";
  }
  component->Attach(owner->getId());
  gStandIns.emplace_back(component);
  return std::to_string(component->getId());
}

DisasterTown::~DisasterTown()
{
  for (SimObjectPtr<SimObject> &component : gStandIns)
    if (SimObject *object = component.getObject())
      object->deleteObject();
  gStandIns.clear();
  // The thinking objects go before the machines they run.
  std::vector<SimObjectPtr<SimObject>> thinking;
  // Collected first and deleted afterwards, since a deletion changes the root group being walked.
  SimGroup *root = Sim::getRootGroup();
  for (U32 i = 0; i < root->size(); i++)
    if (dynamic_cast<CCmpAI *>(root->at(i)))
      thinking.emplace_back(root->at(i));
  for (SimObjectPtr<SimObject> &object : thinking)
    if (object)
      object->deleteObject();
  // The AI manager may have existed before this town, in which case resetting mManagers leaves it
  // alive. Emptying it here keeps this town's machines out of the next one.
  AIMan::GetSingleton()->Destroy();
  AIMan::GetSingleton()->Clear();
  mManagers.reset();
  DisasterWorld() = DisasterWorldHooks();
  trainMan.reset();
  sTown = nullptr;
}

// Clear comes first, so the list replaces the earlier one; an empty list leaves no station train
// enabled.
void DisasterTown::SetTrains(std::initializer_list<const char *> types)
{
  TrainMan *trains = TrainMan::GetSingleton();
  trains->Clear();
  for (const char *type : types)
    trains->EnableStationTrain(type, type);
}

KVGameObj *DisasterTown::AddBuilding(F32 x, F32 y, const char *datablock, S32 team)
{
  std::ostringstream s;
  s << "return new KVGameObj() { dataBlock = " << datablock << "; position = \"" << x << " " << y
    << " 0\"; teamNumber = " << team << "; health = 100; };";
  // The script returns the new object's id as text, and the lookup turns it back into a pointer,
  // or null if creation failed.
  KVGameObj *o = dynamic_cast<KVGameObj *>(Sim::findObject(Con::evaluate(s.str().c_str())));
  if (o) {
    // Indexing alone creates the record with its default values; without it the hooks would not
    // know the object as a building.
    buildings[Id(o)];
    buildingOrder.push_back(Id(o));
  }
  return o;
}

KVGameObj *DisasterTown::AddCharacter(F32 x, F32 y, S32 team, const char *name)
{
  std::ostringstream s;
  s << "return new KVGameObj(" << (name ? name : "") << ") { dataBlock = TownPerson; position = \"" << x << " " << y
    << " 0\"; teamNumber = " << team << "; health = 100; };";
  KVGameObj *o = dynamic_cast<KVGameObj *>(Sim::findObject(Con::evaluate(s.str().c_str())));
  if (!o)
    return nullptr;
  characters[Id(o)];
  characterOrder.push_back(Id(o));
  ObjectMan *objects = ObjectMan::Find();
  IComponent *ai = objects->CreateComponentFromData(dynamic_cast<IDataComponentData *>(Sim::findObject("TownAI")));
  // Filed under the character's id, which is how AI() finds the component later. If none could be
  // made, the character is still returned but does not think.
  if (ai)
    objects->AddComponentToObject(o->getId(), ai);
  return o;
}

// Adds only. A worker who has a job must first be released through the unemploy hook, or his id
// stays in the old staff list too.
void DisasterTown::Employ(KVGameObj *worker, KVGameObj *building)
{
  C(worker).work = Id(building);
  B(building).employees.push_back(Id(worker));
  Note("employ", worker);
}

CCmpAI *DisasterTown::AI(KVGameObj *character) const
{
  ObjectMan *objects = ObjectMan::Find();
  return objects && character ? dynamic_cast<CCmpAI *>(objects->GetInterface(character->getId(), IID_AI)) : nullptr;
}

std::string DisasterTown::Queue(KVGameObj *character) const
{
  std::string queue;
  if (CCmpAI *ai = AI(character))
    for (const CCmpAI_Action &action : ai->GetActionList())
      queue += (queue.empty() ? "" : " ") + std::string(action.action.CStr());
  return queue;
}

void DisasterTown::Heal(KVGameObj *character)
{
  CCmpAI *ai = AI(character);
  if (!ai)
    return;
  const std::string well = "$TownWell" + std::to_string(ai->getId());
  // The flag is up for this one tick and down again after it, so an affliction that strikes later
  // is held as usual. The tiny time step lets next to no time pass.
  Con::setIntVariable(well.c_str(), 1);
  ai->Update(0.001f, 0);
  Con::setIntVariable(well.c_str(), 0);
}

void DisasterTown::Think(F32 dt)
{
  // Walks a copy, so that a character added while another one thinks cannot upset the loop.
  for (S32 id : std::vector<S32>(characterOrder))
    if (CCmpAI *ai = AI(Live(id)))
      ai->Update(dt, 0);
}

// The log, shakes, icons and order lists are not part of a snapshot. Health is read from the game
// objects, since the records do not hold it.
DisasterTown::Snapshot DisasterTown::Take() const
{
  Snapshot s{buildings, characters, {}, resources, {}};
  for (const std::vector<S32> *ids : {&buildingOrder, &characterOrder})
    for (S32 id : *ids)
      if (KVGameObj *o = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(id))))
        s.health[id] = o->GetHealth();
  const std::string path = TempPath("town-ai.sav");
  {
    // The inner block closes the stream before the file is read back. The town writes no ids
    // between the AI records, so Restore must find the same living characters in the same order.
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    for (S32 id : characterOrder) {
      CCmpAI *ai = AI(Live(id));
      EXPECT_TRUE(!ai || ai->SaveToFile(out));
    }
  }
  s.aiRecords = ReadFileBytes(path);
  return s;
}

void DisasterTown::Restore(const Snapshot &s)
{
  buildings = s.buildings;
  characters = s.characters;
  resources = s.resources;
  for (const auto &[id, health] : s.health)
    if (KVGameObj *o = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(id))))
      o->SetHealth(health);
  const std::string path = TempPath("town-ai.sav");
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // the next line opens it.
  std::ofstream(path, std::ios::binary) << s.aiRecords;
  KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
  for (S32 id : characterOrder) {
    CCmpAI *ai = AI(Live(id));
    EXPECT_TRUE(!ai || ai->LoadFromFile(in));
  }
}

// A deleted building shows health -1 and a deleted character an empty queue, so a loss in one run
// shows up when the texts are compared.
std::string DisasterTown::Describe() const
{
  std::ostringstream s;
  for (S32 id : buildingOrder) {
    const TownBuilding &b = buildings.at(id);
    KVGameObj *o = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(id)));
    s << "b" << id << " fire " << b.fire << " factor " << b.factor << " health " << (o ? o->GetHealth() : -1.0f)
      << " staff " << b.employees.size() << "\n";
  }
  for (S32 id : characterOrder) {
    const TownCharacter &c = characters.at(id);
    KVGameObj *o = Live(id);
    s << "c" << id << " work " << c.work << " queue " << Queue(o) << "\n";
  }
  for (const auto &[type, count] : resources)
    s << "res " << type << " " << count << "\n";
  return s.str();
}

void RecordingEffects::Start(KVGameObj *object, const char *name)
{
  // Uses the id even for a named object, unlike Note, so a test can build the expected text, such
  // as "start plague 1234", from the id alone.
  log.push_back(std::string("start ") + name + " " + std::to_string(DisasterTown::Id(object)));
}

void RecordingEffects::Stop(KVGameObj *object, const char *name)
{
  log.push_back(std::string("stop ") + name + " " + std::to_string(DisasterTown::Id(object)));
}
