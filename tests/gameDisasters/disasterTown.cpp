#include "disasterTown.h"

#include <algorithm>
#include <sstream>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/ObjectSystem/iComponent.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/Trains/trainMan.h"

using namespace KVG;

DisasterTown *DisasterTown::sTown = nullptr;

namespace {
DisasterTown &T() { return *DisasterTown::sTown; }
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
void List(const std::vector<S32> &ids, std::vector<KVGameObj *> &out)
{
  for (S32 id : ids)
    if (KVGameObj *o = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(id))))
      out.push_back(o);
}
void Note(const std::string &what, KVGameObj *o)
{
  T().log.push_back(what + " " + std::string(o && o->getName() ? o->getName() : std::to_string(DisasterTown::Id(o))));
}
} // namespace

S32 DisasterTown::Id(KVGameObj *object) { return object ? S32(object->getId()) : 0; }

DisasterTown::DisasterTown()
{
  sTown = this;
  trainMan = std::make_unique<TrainMan>();
  if (!Sim::findObject("TownHouse"))
    Con::evaluate("datablock KVGameObjData(TownHouse) { healthMax = 100; };"
                  "datablock KVGameObjData(TownMine) { healthMax = 100; };"
                  "datablock KVGameObjData(TownPerson) { healthMax = 100; };"
                  "datablock KVGameObjData(TownRubble) { healthMax = 100; };"
                  "datablock KVGameObjData(TownFunnel) { healthMax = 100; };");
  DisasterWorldHooks &w = DisasterWorld();
  w.serverBuildings = [](std::vector<KVGameObj *> &out) { List(T().buildingOrder, out); };
  w.serverCharacters = [](std::vector<KVGameObj *> &out) { List(T().characterOrder, out); };
  w.isBuilding = [](KVGameObj *o) { return Bld(o) != nullptr; };
  w.buildingState = [](KVGameObj *o) { return Bld(o)->state; };
  w.isVulnerable = [](KVGameObj *o) { return Bld(o)->vulnerable; };
  w.isFlammable = [](KVGameObj *o) { return Bld(o)->flammable; };
  w.isOnFire = [](KVGameObj *o) { return Bld(o)->fire > 0.0f; };
  w.fireStrength = [](KVGameObj *o) { return Bld(o)->fire; };
  w.addFire = [](KVGameObj *o, F32 s) {
    if (Bld(o)->fire <= 0.0f && s > 0.0f)
      Note("catch", o);
    Bld(o)->fire += s;
  };
  w.removeFire = [](KVGameObj *o, F32 s) {
    TownBuilding *b = Bld(o);
    const bool was = b->fire > 0.0f;
    b->fire = std::max(0.0f, b->fire - s);
    if (was && b->fire <= 0.0f)
      Note("out", o);
  };
  w.productionName = [](KVGameObj *o) { return Bld(o)->produce.c_str(); };
  w.setProductionFactor = [](KVGameObj *o, F32 f) { Bld(o)->factor = f; };
  w.employeeCount = [](KVGameObj *o) { return S32(Bld(o)->employees.size()); };
  w.employee = [](KVGameObj *o, S32 i) { return Bld(o)->employees[i]; };
  w.hasAI = [](KVGameObj *o) { return Chr(o) && Chr(o)->hasAI; };
  w.aiCanPerform = [](KVGameObj *o, const char *a) { return Chr(o)->can.count(a) > 0; };
  w.aiPerform = [](KVGameObj *o, const char *a) {
    TownCharacter *c = Chr(o);
    c->performed.push_back(a);
    if (!dStrcmp(a, "setsick") || !dStrcmp(a, "setcursed")) {
      c->can.erase(a);
      c->queued.push_back(a);
    }
  };
  w.aiHasAction = [](KVGameObj *o, const char *a) {
    const auto &q = Chr(o)->queued;
    return std::find(q.begin(), q.end(), a) != q.end();
  };
  w.characterState = [](KVGameObj *o) { return Chr(o) ? Chr(o)->state : -1; };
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
  w.collecting = [](KVGameObj *o, S32 *old, bool *prop) {
    *old = Chr(o)->oldWork;
    *prop = Chr(o)->collectionProp;
    return Chr(o)->collecting;
  };
  w.setOldWorkObject = [](KVGameObj *o, S32 id) { Chr(o)->oldWork = id; };
  w.shakeCamera = [](F32 t, F32 d) { T().shakes.emplace_back(t, d); };
  w.hasResourceObject = [] { return T().hasResourceObject; };
  w.resourceCount = [](S32 type, S64 *count) {
    auto it = T().resources.find(type);
    if (!T().hasResourceObject || it == T().resources.end())
      return false;
    *count = it->second;
    return true;
  };
  w.removeResource = [](S32 type, S64 amount) { T().resources[type] = std::max<S64>(0, T().resources[type] - amount); };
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
std::vector<SimObjectPtr<SimObject>> gStandIns;
} // namespace

std::string DisasterTown::Component(KVGameObj *owner, S32 cid)
{
  auto *component = new StandInComponent(cid);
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
  DisasterWorld() = DisasterWorldHooks();
  trainMan.reset();
  sTown = nullptr;
}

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
  KVGameObj *o = dynamic_cast<KVGameObj *>(Sim::findObject(Con::evaluate(s.str().c_str())));
  if (o) {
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
  if (o) {
    characters[Id(o)];
    characterOrder.push_back(Id(o));
  }
  return o;
}

void DisasterTown::Employ(KVGameObj *worker, KVGameObj *building)
{
  C(worker).work = Id(building);
  B(building).employees.push_back(Id(worker));
  Note("employ", worker);
}

void DisasterTown::Heal(KVGameObj *character)
{
  TownCharacter &c = C(character);
  c.queued.clear();
  c.can.insert("setsick");
  c.can.insert("setcursed");
}

DisasterTown::Snapshot DisasterTown::Take() const
{
  Snapshot s{buildings, characters, {}, resources};
  for (const std::vector<S32> *ids : {&buildingOrder, &characterOrder})
    for (S32 id : *ids)
      if (KVGameObj *o = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(id))))
        s.health[id] = o->GetHealth();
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
}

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
    s << "c" << id << " work " << c.work << " did";
    for (const std::string &a : c.performed)
      s << " " << a;
    s << "\n";
  }
  for (const auto &[type, count] : resources)
    s << "res " << type << " " << count << "\n";
  return s.str();
}

void RecordingEffects::Start(KVGameObj *object, const char *name)
{
  log.push_back(std::string("start ") + name + " " + std::to_string(DisasterTown::Id(object)));
}

void RecordingEffects::Stop(KVGameObj *object, const char *name)
{
  log.push_back(std::string("stop ") + name + " " + std::to_string(DisasterTown::Id(object)));
}
