/*
 * Moves a destructive body across the terrain in straight legs, each with its own random length,
 * speed and heading. On the server, onAdd picks a start point and creates the visible body,
 * ChangeDirection begins a leg and sets the timer that calls it again, and Update moves the body
 * and wears down buildings in reach. A load sets mLoaded before registration so that onAdd skips
 * the random start, then restores heading, speed and timer itself. The save and load routines must
 * keep the same field order.
 */
#include "game/Disasters/kvTornado.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "game/Disasters/kvDisasterKindUtil.h"
#include "game/Disasters/kvDisasterManager.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjData.h"
#include "game/Timer/kvTimer.h"
#include "math/mRandom.h"
#include "sim/netConnection.h"
#include "src/kvg/FileStream.h"

namespace KVG {

using namespace DisasterKinds;

IMPLEMENT_CO_NETOBJECT_V1(KVTornado);
KVG_IMPLEMENT_DISASTER_KIND(Tornado, DT_TORNADO)

void KVTornadoData::initPersistFields()
{
  Parent::initPersistFields();
  addField("object", TypeString, Offset(mObject, KVTornadoData), 1, nullptr,
           "This is the KVGameObjData name to use when creating a tornado.");
}

void KVTornadoBase::AddFields(dsize_t at)
{
  AddBlockFields(at, {
    {"travelAngle", TypeF32, Offset(mTravelAngle, KVTornadoBase), "The angle that the tornado will change direction within, making the tornado appear to steer."},
    {"travelRandom", TypeF32, Offset(mTravelRandom, KVTornadoBase), "The chance that the tornado will randomly change its course."},
    {"travelTimeLow", TypeF32, Offset(mTravelTimeLow, KVTornadoBase), "The shortest amount of time that a tornado will travel before changing directions."},
    {"travelTimeHigh", TypeF32, Offset(mTravelTimeHigh, KVTornadoBase), "The longest amont of time that a tornado will travel before changing directions."},
    {"travelSpeedLow", TypeF32, Offset(mTravelSpeedLow, KVTornadoBase), "The slowest speed in units/s that the tornado will travel at."},
    {"travelSpeedHigh", TypeF32, Offset(mTravelSpeedHigh, KVTornadoBase), "The fastest speed in units/s that the tornado will travel at."},
    {"radius", TypeF32, Offset(mRadius, KVTornadoBase), "The radius of destruction for the tornado."},
    {"damage", TypeF32, Offset(mDamage, KVTornadoBase), "How much damage the tornado does to buildings per second."},
  });
}

namespace {
struct Registration {
  Registration() { SetDisasterKind(DT_TORNADO, KVDisasterKind{NewDisaster<KVTornado>, LoadTornado}); }
} gRegistration;

const F32 kTwoPi = 6.28318530718f;

// Limits the damage to player buildings that are currently vulnerable; Update applies it before
// the distance test.
bool IsDamageable(KVGameObj *o) { return IsPlayerBuilding(o) && IsVulnerable(o); }
} // namespace

// ---- tornado ----

bool KVTornado::onAdd()
{
  if (!Parent::onAdd())
    return false;
  KVTornadoData *data = GetTornadoData();
  // This check precedes the ghost test, so a client ghost without a tornado datablock fails to add
  // as well.
  if (!data)
    return FailAdd();
  if (isGhost())
    return true;
  if (!mLoaded) {
    Point2F centre(0.0f, 0.0f);
    F32 border = 0.0f;
    TerrainArea(&centre, &border);
    // The start is a polar offset from the map centre: distance 50 at a quarter turn from centre
    // (0, 0) gives about (0, 50). Without a positive border the tornado starts at the centre
    // itself.
    const F32 distance = border > 0.0f ? mRandomFloat(0.0f, border) : 0.0f;
    const F32 angle = mRandomFloat(0.0f, kTwoPi);
    const F32 x = centre.x + distance * std::cos(angle), y = centre.y + distance * std::sin(angle);
    setPosition(Point3F(x, y, TerrainHeight(x, y)));
  }
  KVGameObjData *bodyData = dynamic_cast<KVGameObjData *>(Sim::findObject(data->mObject ? data->mObject : ""));
  if (!bodyData) {
    Con::errorf("KVTornado: no game object datablock \"%s\" for the tornado", data->mObject ? data->mObject : "");
    return FailAdd();
  }
  KVGameObj *body = new KVGameObj;
  body->setDataBlock(bodyData);
  body->setPosition(getPosition());
  // An unregistered body is still owned here and is deleted directly; mBody is set only after
  // registration succeeds.
  if (!body->registerObject()) {
    delete body;
    return FailAdd();
  }
  mBody = body;
  // A loaded tornado gets no leg here, since LoadTornado supplies its saved heading, speed and
  // remaining time.
  if (!mLoaded)
    ChangeDirection();
  return true;
}

void KVTornado::onRemove()
{
  if (!isGhost()) {
    DeleteTimer(mTravelTimer);
    if (KVGameObj *body = mBody; IsLive(body)) {
      // The effect is attached to the body, so it is stopped while the body still exists.
      DisasterEffects::Get()->Stop(body, "tornado");
      body->deleteObject();
    }
    mBody = nullptr;
  }
  Parent::onRemove();
}

void KVTornado::ChangeDirection()
{
  KVTornadoData *data = GetTornadoData();
  if (isGhost() || !data)
    return;
  const KVTornadoBase &k = data->mKind;
  mTurnClock = 0.0f;
  // One travel period at a time: the earlier timer goes.
  DeleteTimer(mTravelTimer);
  // The timer names the console method "changeDirection", which leads back here, so each leg
  // schedules the next one.
  KVTimer *timer = MakeTimer<KVTimer>(mRandomFloat(k.mTravelTimeLow, k.mTravelTimeHigh), this, "changeDirection",
                                      "updateTimer");
  mTravelTimer = timer;
  OwnTimer(timer);
  mSpeed = mRandomFloat(k.mTravelSpeedLow, k.mTravelSpeedHigh);
  const bool moving = mDirection.x != 0.0f || mDirection.y != 0.0f || mDirection.z != 0.0f;
  // travelRandom is a percentage: at 20, a roll above 20 steers gently and the rest pick a fresh
  // heading. A tornado with no direction yet takes a fresh heading whatever the roll.
  if (moving && mRandomFloat(0.0f, 100.0f) > k.mTravelRandom) {
    // The angle spans half of travelAngle to either side: 10 gives -5 to +5 degrees, at most about
    // 0.087 radians. The rotation below keeps the length of a flat heading, so speed stays in
    // mSpeed alone.
    const F32 angle = mRandomFloat(-k.mTravelAngle * 0.5f, k.mTravelAngle * 0.5f) * (kTwoPi / 360.0f);
    const F32 c = std::cos(angle), s = std::sin(angle);
    mDirection = Point3F(c * mDirection.x - s * mDirection.y, s * mDirection.x + c * mDirection.y, 0.0f);
    return;
  }
  const F32 heading = mRandomFloat(0.0f, kTwoPi);
  mDirection = Point3F(std::cos(heading), std::sin(heading), 0.0f);
}

void KVTornado::Update(F32 dt)
{
  KVTornadoData *data = GetTornadoData();
  if (dt == 0.0f || isGhost() || !data)
    return;
  Point3F at = getPosition();
  at.x += mDirection.x * dt * mSpeed;
  at.y += mDirection.y * dt * mSpeed;
  at.z = TerrainHeight(at.x, at.y);
  setPosition(at);
  KVGameObj *body = mBody;
  if (IsLive(body))
    body->setPosition(at);
  // Comparing squares avoids a square root; radius 10 accepts squared distances up to and
  // including 100.
  const F32 radius2 = data->mKind.mRadius * data->mKind.mRadius;
  for (KVGameObj *building : ServerBuildings())
    if (IsDamageable(building) && DistanceSquared(building->getPosition(), at) <= radius2)
      building->SetHealth(building->GetHealth() - data->mKind.mDamage * dt);
  // The effect plays on the body's ghost: it waits until the local client has one.
  NetConnection *local = NetConnection::getLocalClientConnection();
  // An index of -1 means that the client has no ghost of the body yet. The test repeats on later
  // updates until the effect starts, and mEffectStarted then keeps it from starting twice.
  if (!mEffectStarted && IsLive(body) && local && local->getGhostIndex(body) != -1) {
    mEffectStarted = true;
    DisasterEffects::Get()->Start(body, "tornado");
  }
}

bool KVTornado::SaveToFile(FileStream &stream)
{
  const Point3F at = getPosition();
  // Position leads because LoadTornado needs it before registration; the other five values are
  // read afterwards.
  for (F32 value : {at.x, at.y, at.z, mDirection.x, mDirection.y, mDirection.z, mTurnClock, mSpeed})
    WriteFloat(stream, value);
  WriteTimer(stream, mTravelTimer);
  // The script callback may delete the tornado, so the base part is written only if it survived.
  SimCallbackWatch self(this);
  CallMethodIfDefined(this, "SaveToFile", {});
  return !self.gone() && Parent::SaveToFile(stream);
}

KVDisaster *LoadTornado(FileStream &stream, KVDisasterData *datablock)
{
  Point3F at;
  at.x = stream.ReadFloat();
  at.y = stream.ReadFloat();
  at.z = stream.ReadFloat();
  if (!stream.IsGood())
    return nullptr;
  KVTornado *tornado = new KVTornado;
  // onAdd reads this flag during registerObject, so setting it later would let the random start
  // overwrite the saved position.
  tornado->mLoaded = true;
  tornado->setDataBlock(datablock);
  tornado->setPosition(at);
  if (!tornado->registerObject()) {
    delete tornado;
    return nullptr;
  }
  tornado->mDirection.x = stream.ReadFloat();
  tornado->mDirection.y = stream.ReadFloat();
  tornado->mDirection.z = stream.ReadFloat();
  tornado->mTurnClock = stream.ReadFloat();
  tornado->mSpeed = stream.ReadFloat();
  const TimerValues travel = ReadTimer(stream);
  // onAdd made no timer for a loaded tornado, so one is built with the saved total and ApplyTimer
  // then puts the saved timer state on it.
  if (travel.has && !tornado->GetTravelTimer()) {
    KVTimer *timer = MakeTimer<KVTimer>(travel.total, tornado, "changeDirection", "updateTimer");
    tornado->mTravelTimer = timer;
    tornado->OwnTimer(timer);
  }
  if (!stream.IsGood() || !ApplyTimer(travel, tornado->mTravelTimer)) {
    tornado->deleteObject();
    return nullptr;
  }
  SimCallbackWatch loaded(tornado);
  CallMethodIfDefined(tornado, "LoadFromFile", {});
  if (loaded.gone())
    return nullptr;
  // The base part comes last, as in SaveToFile, after the script callback has had its turn.
  if (!tornado->KVDisaster::LoadFromFile(stream)) {
    tornado->deleteObject();
    return nullptr;
  }
  return tornado;
}

} // namespace KVG

using namespace KVG;

ConsoleMethod(KVTornado, update, void, 3, 3, "(seconds)") { object->Update(F32(dAtof(argv[2]))); }
ConsoleMethod(KVTornado, changeDirection, void, 2, 3, "") { object->ChangeDirection(); }
// Returns the id of the travel timer that ends the current leg, or 0 when there is none.
ConsoleMethod(KVTornado, getUpdateTimer, S32, 2, 2, "")
{
  KVTimer *timer = object->GetTravelTimer();
  return timer ? S32(timer->getId()) : 0;
}
