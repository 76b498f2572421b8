/*
 * Drives a train along its trail. Init puts the cars in a row back from the trail's start; each
 * Update then sets the speed, moves the head and lays the other cars out behind it, rounding the
 * joints between trail pieces. At a stop the train becomes Halted and a message goes out, and
 * Start sets it moving again. Scripts and message handlers called on the way may delete the train,
 * a car or the trail, so Update checks after them and gives up the step if something changed.
 */
#include "game/Trains/train.h"

#include <cmath>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Message/kvMsgTypes.h"
#include "game/Saving/kvSaveManager.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/Trains/trainMan.h"
#include "math/mMatrix.h"
#include "src/kvg/FileStream.h"
#include "ts/tsShape.h"

namespace KVG {

namespace {

// Rounding may leave the head a hair short of its target; this much still counts as arrived.
constexpr F32 kArrivalTolerance = 0.0001f;

StringTableEntry ReadName(FileStream &stream)
{
  const KVString text = stream.ReadString();
  // An empty text becomes null, the reverse of WriteName.
  return text.CStr()[0] ? StringTable->insert(text.CStr(), false) : nullptr;
}

void WriteName(FileStream &stream, StringTableEntry name) { stream.WriteString(KVString(name ? name : "")); }

void WriteFloat(FileStream &stream, F32 value)
{
  // Copies the bits, so the value is saved without rounding and reads back through ReadFloat.
  S32 bits;
  dMemcpy(&bits, &value, sizeof(bits));
  stream.WriteInt(bits);
}

// Travel geometry of a direction: the axis coordinate and the sign of ahead.
struct Axis {
  // 0 runs towards +x, 1 towards -x, 2 towards +y and 3 towards -y.
  S32 d;
  bool onX() const { return d < 2; }
  F32 sign() const { return (d == 0 || d == 2) ? 1.0f : -1.0f; }
  F32 of(F32 x, F32 y) const { return onX() ? x : y; }
  F32 of(const Point3F &p) const { return onX() ? p.x : p.y; }
  // The unit vector of travel.
  F32 vx() const { return onX() ? sign() : 0.0f; }
  F32 vy() const { return onX() ? 0.0f : sign(); }
  void set(Point3F &p, F32 value) const { (onX() ? p.x : p.y) = value; }
};

// The node holding the axis value, searched from the given node: forward
// while the value is at or beyond the node's end, then back while it lies
// before the node's start.
S32 NodeContaining(const Trail &trail, const Axis &axis, F32 value, S32 from, bool backwards = true)
{
  // The trail must hold at least one node. A value outside the trail ends at its first or last
  // node.
  const S32 last = S32(trail.size()) - 1;
  S32 i = from < 0 ? 0 : (from > last ? last : from);
  // In directions 1 and 3 coordinates fall along the trail, so the tests turn round: for a node
  // from x 10 to 5, the value 4 is past the end and 5 is not.
  auto pastEnd = [&](const TrailNode &n) {
    switch (axis.d) {
    case 0: return value >= n.endX;
    case 1: return n.endX > value;
    case 2: return value >= n.endY;
    default: return n.endY > value;
    }
  };
  auto beforeStart = [&](const TrailNode &n) {
    switch (axis.d) {
    case 0: return value < n.startX;
    case 1: return value > n.startX;
    case 2: return value < n.startY;
    default: return value > n.startY;
    }
  };
  while (i < last && pastEnd(trail[i]))
    i++;
  if (backwards)
    while (i > 0 && beforeStart(trail[i]))
      i--;
  return i;
}

// Puts the cross coordinate of the point on the node's line at its axis value.
void OntoLine(const TrailNode &n, const Axis &axis, Point3F &p)
{
  // On a node from (0, 0) to (10, 5), a point with x 4 gets y 2. A node without extent along the
  // axis would divide by zero and leaves the point alone.
  if (axis.onX()) {
    if (n.endX != n.startX)
      p.y = n.startY + (p.x - n.startX) / (n.endX - n.startX) * (n.endY - n.startY);
  } else if (n.endY != n.startY) {
    p.x = n.startX + (p.y - n.startY) / (n.endY - n.startY) * (n.endX - n.startX);
  }
}

bool ScriptSays(const char *function, const char *trainName)
{
  // No script runs during a quiet teardown; the answer is then false.
  if (TrainMan::IsQuietTeardown())
    return false;
  // The script may delete the train, so a caller that goes on using it must ask IsDoomed or
  // changed() first.
  TrainCallbackGuard guard;
  return dAtob(CallFunctionIfDefined(function, {trainName ? trainName : ""}).c_str());
}

void MoveObject(KVGameObj *object, const Point3F &p, F32 heading)
{
  // The turn of KVGameObj::SetRotationZ, so ComputeZRotation reads it back.
  MatrixF mat(true);
  // Turns the shape's x axis to (cos, sin) of the heading: a quarter turn faces +y, as in
  // direction 2.
  mat(0, 0) = std::cos(heading), mat(0, 1) = -std::sin(heading);
  mat(1, 0) = std::sin(heading), mat(1, 1) = std::cos(heading);
  mat.setColumn(3, p);
  object->setTransform(mat);
}

void PlaySequence(KVGameObj *object, const char *name)
{
  TSShape *shape = object->getShape();
  if (!shape)
    return;
  const S32 index = shape->findSequence(name);
  if (index < 0)
    return;
  object->setThreadSequence(0, index, false);
  // SetIdleAnimation may have paused the thread, so it has to be set playing again.
  object->setThreadPlaying(0);
}

// The lead car at a stop or a watch: the message to the local listeners.
void SendArrival(KVTrainMsg *msg, const Train &train, const TrainStop &place)
{
  msg->SetInfo(TrainMan::GetSingleton()->IsRegisteredTrain(&train), train.name, train.skin, train.GetTrailName());
  msg->SetPlace(place.object, place.x, place.y);
  // Holds the message during the send; decRef gives it up again, also when there is no router.
  msg->incRef();
  if (KVMsgRouter *router = KVMsgRouter::Find())
    router->SendMsg(msg, MRT_LOCAL);
  msg->decRef();
}

} // namespace

S32 TrailDirectionOf(const Trail *trail)
{
  if (!trail || trail->empty())
    return 0;
  // Only the first node decides, so a trail keeps one main direction through its bends. The limits
  // are quarter turns plus 0.05 radians of slack: 1.5708 gives 2, 3.1416 gives 1 and 4.7124 gives
  // 3.
  const F32 angle = trail->front().angle;
  if (angle < 0.05f)
    return 0;
  if (angle < 1.6207963f)
    return 2;
  if (angle < 3.1915927f)
    return 1;
  return 3;
}

// ---- cars and descriptions ----------------------------------------------------------

KVGameObj *TrainCar::GetObject() const
{
  // The car keeps an id and looks it up at each use, so an object deleted elsewhere shows up as
  // null, not as a dangling pointer.
  if (objectId <= 0)
    return nullptr;
  KVGameObj *object = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(objectId)));
  return object && !object->isRemoved() ? object : nullptr;
}

bool TrainCar::Save(FileStream &stream) const
{
  WriteName(stream, name);
  stream.WriteInt(resourceType);
  stream.WriteInt(resourceCount);
  // These values go out in the order in which Load reads them; a change to one needs the same
  // change in the other.
  for (F32 value : {offset, turnHalfLength, reserved[0], reserved[1], length})
    WriteFloat(stream, value);
  stream.WriteByte(animate ? 1 : 0);
  stream.WriteByte(animatePause ? 1 : 0);
  KVGameObj *object = GetObject();
  // The object is written by its save id, from which Load finds the object and its sim id; -1
  // means the object has gone.
  stream.WriteInt(object ? object->GetSaveID() : -1);
  return stream.IsGood();
}

bool TrainCar::Load(FileStream &stream)
{
  name = ReadName(stream);
  resourceType = stream.ReadInt();
  resourceCount = stream.ReadInt();
  offset = stream.ReadFloat();
  turnHalfLength = stream.ReadFloat();
  reserved[0] = stream.ReadFloat();
  reserved[1] = stream.ReadFloat();
  length = stream.ReadFloat();
  animate = stream.ReadByte() != 0;
  animatePause = stream.ReadByte() != 0;
  KVGameObj *object = KVSaveManager::FindSavedGameObject(stream.ReadInt());
  objectId = object ? S32(object->getId()) : -1;
  return stream.IsGood();
}

bool TrainInfo::Save(FileStream &stream) const
{
  WriteName(stream, name);
  WriteName(stream, skin);
  stream.WriteInt(refuel);
  WriteFloat(stream, speed);
  WriteFloat(stream, brakeDistance);
  WriteFloat(stream, stopTime);
  stream.WriteInt(S32(carNames.size()));
  for (StringTableEntry car : carNames)
    WriteName(stream, car);
  return stream.IsGood();
}

bool TrainInfo::Load(FileStream &stream)
{
  name = ReadName(stream);
  skin = ReadName(stream);
  refuel = stream.ReadInt();
  speed = stream.ReadFloat();
  brakeDistance = stream.ReadFloat();
  stopTime = stream.ReadFloat();
  const S32 count = stream.ReadInt();
  // A car list longer than a train may be is a bad record.
  if (!stream.IsGood() || count < 0 || count > kMaxTrainCars)
    return false;
  carNames.clear();
  for (S32 i = 0; i < count && stream.IsGood(); i++)
    carNames.push_back(ReadName(stream));
  return stream.IsGood();
}

// ---- the train ------------------------------------------------------------------------

Train::~Train()
{
  // In a quiet teardown the car objects are left alone; otherwise they go with their train.
  if (TrainMan::IsQuietTeardown())
    return;
  ScriptSays("AudioStopTrainIdle", name);
  for (TrainCar &car : mCars)
    if (KVGameObj *object = car.GetObject())
      if (object->isProperlyAdded())
        object->deleteObject();
  mCars.clear();
  carNames.clear();
}

bool Train::Init(const Trail *trail, const TrainInfo &info)
{
  mTrail = trail;
  if (!trail || trail->empty())
    return false;
  name = info.name;
  refuel = info.refuel;
  speed = info.speed;
  brakeDistance = info.brakeDistance;
  stopTime = info.stopTime;
  skin = info.skin;
  mSpeed = speed;
  // Must be set before PlaceCars, which lays the cars out along it. Only cars already in mCars are
  // placed.
  mDirection = TrailDirectionOf(trail);
  const TrailNode &first = trail->front();
  PlaceCars(first.startX, first.startY);
  // The head is the centre of the lead car, not its front end.
  mHeadX = first.startX;
  mHeadY = first.startY;
  return true;
}

bool Train::RemoveCar(S32 index)
{
  if (index < 0 || index >= S32(mCars.size()))
    return false;
  KVGameObj *object = mCars[index].GetObject();
  // The entry goes first, so that scripts run by the deletion find the train without this car. It
  // also goes when its object had already gone, although the result is then false.
  mCars.erase(mCars.begin() + index);
  if (!object)
    return false;
  object->deleteObject();
  return true;
}

const TrainCar *Train::GetCar(S32 index) const
{
  return index >= 0 && index < S32(mCars.size()) ? &mCars[index] : nullptr;
}

Point3F Train::GetCarPosition(S32 index) const
{
  const TrainCar *car = GetCar(index);
  KVGameObj *object = car ? car->GetObject() : nullptr;
  return object ? object->getPosition() : Point3F(0.0f, 0.0f, 0.0f);
}

S32 Train::GetLeadCar() const
{
  for (S32 i = 0; i < S32(mCars.size()); i++)
    if (mCars[i].GetObject())
      return i;
  return -1;
}

const char *Train::GetTrailName() const
{
  if (!mTrail || mTrail->empty())
    return nullptr;
  KVGameObj *object = mTrail->front().object;
  return object ? object->getName() : nullptr;
}

void Train::SetRunAnimation()
{
  for (TrainCar &car : mCars)
    if (KVGameObj *object = car.GetObject())
      PlaySequence(object, "run");
}

void Train::SetIdleAnimation()
{
  for (TrainCar &car : mCars)
    if (KVGameObj *object = car.GetObject()) {
      // Such a car freezes in its running pose; the others change to "root".
      if (car.animatePause) {
        if (object->getShape())
          object->setThreadPaused(0);
      } else {
        PlaySequence(object, "root");
      }
    }
}

void Train::Start()
{
  if (!mTrail || mTrail->empty())
    return;
  // The state changes before any script runs, so scripts see a moving train.
  const S32 previous = mState;
  mState = Moving;
  TrainMan *manager = TrainMan::GetSingleton();
  if (previous == Halted) {
    // After a halt the start sound comes first. If the script answers true, the idle sound is not
    // started here.
    if (!ScriptSays("AudioPlayTrainStart", name)) {
      if (manager->IsDoomed(this))
        return;
      ScriptSays("AudioPlayTrainIdle", name);
    }
  } else {
    ScriptSays("AudioPlayTrainIdle", name);
  }
  // The script may have doomed the train, and its cars are then not touched.
  if (manager->IsDoomed(this))
    return;
  SetRunAnimation();
}

bool Train::HasReachedEnd() const
{
  if (mCars.empty() || !mTrail || mTrail->empty())
    return true;
  // The last car that is still there; a train without any is finished.
  const TrainCar *last = nullptr;
  for (auto it = mCars.rbegin(); it != mCars.rend() && !last; ++it)
    if (it->GetObject())
      last = &*it;
  if (!last)
    return true;
  // The centre of the last car decides: in direction 0 with the trail's end at x 100, the train is
  // finished once that centre is at 100 or more.
  const Point3F p = last->GetObject()->getPosition();
  const TrailNode &end = mTrail->back();
  switch (mDirection) {
  case 0: return end.endX <= p.x;
  case 1: return end.endX >= p.x;
  case 2: return end.endY <= p.y;
  default: return end.endY >= p.y;
  }
}

void Train::PlaceCars(F32 x, F32 y)
{
  const Axis axis{mDirection};
  const TrailNode &first = mTrail->front();
  Point3F cursor(x, y, first.height);
  for (size_t i = 0; i < mCars.size(); i++) {
    TrainCar &car = mCars[i];
    KVGameObj *object = car.GetObject();
    if (!object)
      continue;
    const Box3F &box = object->getObjBox();
    // Update depends on this length for spacing the cars and for lining the front up with a stop.
    car.length = box.max.x - box.min.x;
    if (i > 0) {
      // Offset is the gap to the car ahead. Lengths 10 and 8 with an offset of 1, towards +x from
      // 0: the first car reaches back to -5, the second has its centre at -5 - (1 + 4) = -10 and
      // its front at -6.
      const F32 back = car.offset + car.length * 0.5f;
      cursor.x -= axis.vx() * back;
      cursor.y -= axis.vy() * back;
    }
    MoveObject(object, cursor, first.angle);
    cursor.x -= axis.vx() * car.length * 0.5f;
    cursor.y -= axis.vy() * car.length * 0.5f;
  }
}

void Train::Update(F32 dt)
{
  if (dt <= 0.0f || mCars.empty() || !mTrail || mTrail->empty())
    return;
  const S32 lead = GetLeadCar();
  if (lead < 0)
    return;
  TrainMan *manager = TrainMan::GetSingleton();
  const U32 generation = manager->GetTrailGeneration();
  const Axis axis{mDirection};
  const F32 sign = axis.sign();

  // The head stores only x and y; the height comes from the lead car and is used for every car in
  // this step.
  Point3F p(mHeadX, mHeadY, mCars[lead].GetObject()->getPosition().z);

  TrainStop stop;
  TrainWatch watch;
  const bool hasStop = manager->FindStop(*this, stop);
  const bool hasWatch = manager->FindWatch(*this, watch);
  const F32 half = mCars[lead].length * 0.5f;
  // The car's front end should meet the stop, so the centre aims half a length before it: a stop
  // at x 100 and a length of 10 give 95 in direction 0. Without a stop or watch these points are
  // not read.
  const Point3F target(stop.x - axis.vx() * half, stop.y - axis.vy() * half, 0.0f);
  const Point3F watchTarget(watch.x - axis.vx() * half, watch.y - axis.vy() * half, 0.0f);

  // A callback may delete the train, change the trails, remove cars or
  // delete the lead car's object: this step then ends.
  const size_t carCount = mCars.size();
  SimCallbackWatch leadCar(mCars[lead].GetObject());
  auto changed = [&] {
    // IsDoomed is asked first, so that no member of a doomed train is read.
    return manager->IsDoomed(this) || manager->GetTrailGeneration() != generation || mCars.size() != carCount ||
           leadCar.gone();
  };

  // Remembered so that the stop sound plays only in the step where braking begins.
  const bool wasBraking = mBraking;
  mBraking = false;
  const F32 vmax = speed;
  // Braking and speeding up share this rate: a top speed of 10 and a brake distance of 20 give 0.5
  // per second. A distance of 0 gives 0 instead of a division by zero.
  const F32 rate = brakeDistance > 0.0f ? vmax / brakeDistance : 0.0f;

  if (hasStop && !stop.noBrake) {
    // The distance still to go, negative once the target is passed.
    const F32 m = sign * (axis.of(target) - axis.of(p));
    if (m < brakeDistance) {
      mBraking = true;
      // Averages a speed in proportion to the distance left with the present speed slowed by the
      // rate. At rate 0.5, distance 10, speed 10 and dt 0.1 this is 0.5 * (5 + 10 - 0.5) = 7.25.
      // It shrinks towards 0 near the target, so mMinSpeed below keeps the train moving until it
      // arrives.
      mSpeed = 0.5f * (m * rate + mSpeed - mSpeed * dt * rate);
      if (mSpeed < mMinSpeed)
        mSpeed = mMinSpeed;
      if (!wasBraking && ScriptSays("AudioPlayTrainStop", name)) {
        if (changed())
          return;
        ScriptSays("AudioStopTrainIdle", name);
      }
      if (changed())
        return;
    }
  }
  if (!mBraking && mSpeed < vmax) {
    // Growth is proportional to the speed, so a halted train would stay at 0; the minimum speed
    // gets it going.
    mSpeed += mSpeed * dt * rate;
    if (mSpeed < mMinSpeed)
      mSpeed = mMinSpeed;
    // Reached once per run-up: at the top speed the outer test fails in the next step, and the
    // idle sound is not started again.
    if (mSpeed > vmax) {
      mSpeed = vmax;
      ScriptSays("AudioPlayTrainIdle", name);
      if (changed())
        return;
    }
  }

  const Trail &trail = *mTrail;
  // The search for the head starts at the first node and only goes forward.
  S32 n = NodeContaining(trail, axis, axis.of(p), 0, false);
  const F32 ratio = vmax > 0.0f ? mSpeed / vmax : 0.0f;

  for (size_t i = 0; i < mCars.size(); i++) {
    TrainCar &car = mCars[i];
    KVGameObj *object = car.GetObject();
    if (!object)
      continue;
    SimCallbackWatch carObject(object);
    const bool front = S32(i) == lead;
    if (!front) {
      const F32 back = car.offset + car.length * 0.5f;
      p.x -= axis.vx() * back;
      p.y -= axis.vy() * back;
      // A following car may lie on an earlier piece than the one before it, so this search may go
      // back too.
      n = NodeContaining(trail, axis, axis.of(p), n);
    }
    if (car.animate) {
      object->setAnimationTimeScale(ratio);
    }
    p.x += dt * mSpeed * trail[n].dirX;
    p.y += dt * mSpeed * trail[n].dirY;
    if (front) {
      // Stored before the bend and the snap to a stop change p, so that neither feeds into the
      // next step.
      mHeadX = p.x;
      mHeadY = p.y;
    }
    n = NodeContaining(trail, axis, axis.of(p), n);
    const TrailNode &node = trail[n];
    F32 heading = node.angle;

    // Bends: a quadratic curve through the piece boundary, h either side.
    const F32 h = car.turnHalfLength;
    // Taken before the curve moves p; both distance tests and the curve's parameter depend on it.
    const F32 a = axis.of(p);
    auto bend = [&](F32 cx, F32 cy, const TrailNode &in, const TrailNode &out, bool clampHeading) {
      // The curve starts h before the joint on the incoming piece, ends h after it on the outgoing
      // one, and has the joint as its control point.
      const Point3F p0(cx - h * in.dirX, cy - h * in.dirY, p.z);
      const Point3F p2(cx + h * out.dirX, cy + h * out.dirY, p.z);
      const F32 span = axis.of(p2) - axis.of(p0);
      // The share of the curve covered along the axis. With the joint at x 100, h 5 and dirX 1
      // before and 0.8 after, it runs from 95 to 104, and a = 99.5 gives 0.5.
      const F32 t = span != 0.0f ? (a - axis.of(p0)) / span : 2.0f;
      const F32 a0 = trail[NodeContaining(trail, axis, axis.of(p0), n)].angle;
      const F32 a2 = trail[NodeContaining(trail, axis, axis.of(p2), n)].angle;
      // The caller tests h along the axis, but a slanted piece covers less of it. In that example
      // 104.5 is within 5 of the joint yet past the curve's end at 104, so the car goes back to
      // the straight line.
      if (!clampHeading && t > 1.0f) {
        OntoLine(node, axis, p);
        heading = a2;
        return;
      }
      const F32 u = 1.0f - t;
      p.x = u * u * p0.x + 2.0f * t * u * cx + t * t * p2.x;
      p.y = u * u * p0.y + 2.0f * t * u * cy + t * t * p2.y;
      // Likewise, before a joint the car can be short of the curve's start; its heading then stays
      // that of the incoming piece.
      const F32 th = clampHeading && t < 0.0f ? 0.0f : t;
      heading = a0 + (a2 - a0) * th;
    };
    // Near the node's start the joint with the piece before counts, and it wins if the node is so
    // short that both ends are within h. On the first node the search returns the node itself, and
    // the curve is a straight line.
    if (sign * (a - axis.of(node.startX, node.startY)) < h) {
      const TrailNode &q = trail[NodeContaining(trail, axis, a - sign * h, n)];
      bend(node.startX, node.startY, q, node, false);
    } else if (sign * (axis.of(node.endX, node.endY) - a) < h) {
      const TrailNode &r = trail[NodeContaining(trail, axis, a + sign * h, n)];
      bend(node.endX, node.endY, node, r, true);
    } else {
      OntoLine(node, axis, p);
    }

    // A stop marked noBrake is met at full speed and halts the train at once.
    if (front && hasStop && (mBraking || stop.noBrake) && sign * (axis.of(p) - axis.of(target)) >= -kArrivalTolerance) {
      // Takes back the overshoot: with a target of 95, a head at 95.3 is set to 95. The zero speed
      // also holds for the cars still to be placed in this step.
      axis.set(p, axis.of(target));
      mSpeed = 0.0f;
      mState = Halted;
      ScriptSays("AudioStopTrainIdle", name);
      if (changed() || carObject.gone())
        return;
      SetIdleAnimation();
      SendArrival(new KVTrainStopMsg, *this, stop);
    }
    if (front && hasWatch && sign * (axis.of(p) - axis.of(watchTarget)) >= -kArrivalTolerance)
      SendArrival(new KVTrainWatchMsg, *this, watch);
    // Message handlers may run scripts too.
    if (changed() || carObject.gone())
      return;
    MoveObject(object, p, heading);
    // Leaves p at the rear end of this car, from where the next one measures its offset.
    p.x -= axis.vx() * car.length * 0.5f;
    p.y -= axis.vy() * car.length * 0.5f;
  }
}

// ---- saving ---------------------------------------------------------------------------

bool Train::Save(FileStream &stream) const
{
  if (!TrainInfo::Save(stream))
    return false;
  stream.WriteByte(mBraking ? 1 : 0);
  for (F32 value : {mSpeed, mMinSpeed, mHeadX, mHeadY})
    WriteFloat(stream, value);
  stream.WriteInt(mDirection);
  stream.WriteInt(mState);
  // The trail itself is not saved, only the save id of its first track object, by which Load asks
  // the manager for the trail.
  KVGameObj *track = mTrail && !mTrail->empty() ? static_cast<KVGameObj *>(mTrail->front().object) : nullptr;
  stream.WriteByte(track ? 1 : 0);
  if (track)
    stream.WriteInt(track->GetSaveID());
  stream.WriteInt(S32(mCars.size()));
  for (const TrainCar &car : mCars)
    if (!car.Save(stream))
      return false;
  return stream.IsGood();
}

bool Train::Load(FileStream &stream)
{
  if (!TrainInfo::Load(stream))
    return false;
  mBraking = stream.ReadByte() != 0;
  mSpeed = stream.ReadFloat();
  mMinSpeed = stream.ReadFloat();
  mHeadX = stream.ReadFloat();
  mHeadY = stream.ReadFloat();
  mDirection = stream.ReadInt();
  mState = stream.ReadInt();
  // Later code picks its axis and its animation from these two, so values outside their ranges
  // make the record bad.
  if (mDirection < 0 || mDirection > 3 || mState < Moving || mState > NotStarted)
    return false;
  mTrail = nullptr;
  if (stream.ReadByte()) {
    KVGameObj *track = KVSaveManager::FindSavedGameObject(stream.ReadInt());
    // Without its track the train keeps a null trail: Update then does nothing and HasReachedEnd
    // answers true.
    mTrail = track ? TrainMan::GetSingleton()->FindTrail(track) : nullptr;
  }
  const S32 count = stream.ReadInt();
  if (!stream.IsGood() || count < 0 || count > kMaxTrainCars)
    return false;
  mCars.clear();
  for (S32 i = 0; i < count; i++) {
    TrainCar car;
    if (!car.Load(stream))
      return false;
    mCars.push_back(car);
  }
  // Animation threads are not part of the record, so the loaded state decides what the cars play.
  if (mState == Moving)
    SetRunAnimation();
  else
    SetIdleAnimation();
  return true;
}

} // namespace KVG
