// KVG::Train: a row of car objects running along a trail of track pieces.
// It starts at its top speed, brakes towards the next stop the train manager
// finds ahead, halts there with one stop message, reports watch points it
// reaches, rounds the bends between pieces and plays its sounds (script
// functions "AudioPlayTrainIdle", "AudioStopTrainIdle", "AudioPlayTrainStart"
// and "AudioPlayTrainStop", each given the train's name).
//
// Directions of travel: 0 +x, 1 -x, 2 +y, 3 -y. The travel axis is x for 0
// and 1, y for 2 and 3; "ahead" means larger axis values for 0 and 2.
//
// Saved form (FileStream encodings): the description (name, skin, refuel,
// speed, brake distance, stop time, car-name count and names), then braking
// (byte), speed, minimum speed, head x, head y, direction, state, a trail
// flag byte with the save id of the trail's first piece, the car count and
// each car (name, resource type and count, offset, turn half-length, two
// reserved floats, length, animate and animate-pause bytes, the car object's
// save id or -1).
#pragma once

#include <vector>

#include "console/sim/simBase.h"
#include "math/mPoint.h"
#include "platform/types.h"

namespace KVG {

class FileStream;
class KVGameObj;

// One track piece of a trail.
struct TrailNode {
  S32 kind = 0;
  SimObjectPtr<KVGameObj> object;
  F32 startX = 0.0f, startY = 0.0f;
  F32 endX = 0.0f, endY = 0.0f;
  F32 dirX = 1.0f, dirY = 0.0f;
  F32 angle = 0.0f;
  F32 height = 0.0f;
  F32 extra = 0.0f;
};
typedef std::vector<TrailNode> Trail;

// The direction of travel from the first piece's angle; 0 for none.
S32 TrailDirectionOf(const Trail *trail);

// A car; also a car template of the settings (object id = data block id).
// Most cars a train may have; a longer description is left out and a
// longer saved train is a bad record (every car is a ghosted object, and the
// ghost table is finite).
constexpr S32 kMaxTrainCars = 100;

class TrainCar {
public:
  virtual ~TrainCar() = default;
  virtual bool Save(FileStream &stream) const;
  virtual bool Load(FileStream &stream);

  // The car's game object, or null once it is gone.
  KVGameObj *GetObject() const;

  StringTableEntry name = nullptr;
  S32 objectId = -1;
  S32 resourceType = 5;
  S32 resourceCount = 0;
  F32 offset = 0.0f;
  F32 turnHalfLength = 5.0f;
  F32 reserved[2] = {0.0f, 0.0f};
  F32 length = 0.0f;
  bool animate = false;
  bool animatePause = false;
};

// A train description of the settings.
class TrainInfo {
public:
  virtual ~TrainInfo() = default;
  virtual bool Save(FileStream &stream) const;
  virtual bool Load(FileStream &stream);

  StringTableEntry name = nullptr;
  StringTableEntry skin = nullptr;
  S32 refuel = 0;
  F32 speed = 10.0f;
  F32 brakeDistance = 10.0f;
  F32 stopTime = 5.0f;
  std::vector<StringTableEntry> carNames;
};

class Train : public TrainInfo {
public:
  enum State { Moving = 0, Halted = 1, NotStarted = 2 };

  Train() = default;
  // Says "AudioStopTrainIdle" and deletes the car objects still in the sim.
  ~Train() override;
  Train(const Train &) = delete;
  Train &operator=(const Train &) = delete;

  // Puts the train on the trail at its first piece's start, at its top
  // speed; false for a missing or empty trail.
  bool Init(const Trail *trail, const TrainInfo &info);
  void AddCar(const TrainCar &car) { mCars.push_back(car); }
  // Removes the car and deletes its object; false for a bad index or a car
  // without an object.
  bool RemoveCar(S32 index);
  const TrainCar *GetCar(S32 index) const;
  S32 GetCarCount() const { return S32(mCars.size()); }
  // The car object's position, the origin without one.
  Point3F GetCarPosition(S32 index) const;
  void SetTrail(const Trail *trail)
  {
    if (trail)
      mTrail = trail;
  }
  const Trail *GetTrail() const { return mTrail; }
  void Start();
  void Tick(F32 seconds)
  {
    if (seconds > 0.0f && mState == Moving)
      Update(seconds);
  }
  bool HasReachedEnd() const;

  bool Save(FileStream &stream) const override;
  bool Load(FileStream &stream) override;

  S32 GetState() const { return mState; }
  F32 GetSpeed() const { return mSpeed; }
  F32 GetMinSpeed() const { return mMinSpeed; }
  bool IsBraking() const { return mBraking; }
  S32 GetDirection() const { return mDirection; }
  Point2F GetHead() const { return Point2F(mHeadX, mHeadY); }
  // The name of the trail's first piece, null without one.
  const char *GetTrailName() const;
  // The first car whose object exists (the one that leads), or -1.
  S32 GetLeadCar() const;
  // Drops the car records without deleting their objects.
  void ForgetCars() { mCars.clear(); }

private:
  void Update(F32 dt);
  void PlaceCars(F32 x, F32 y);
  void SetRunAnimation();
  void SetIdleAnimation();

  bool mBraking = false;
  F32 mSpeed = 0.0f;
  F32 mMinSpeed = 0.5f;
  F32 mHeadX = 0.0f, mHeadY = 0.0f;
  S32 mDirection = 0;
  const Trail *mTrail = nullptr;
  std::vector<TrainCar> mCars;
  S32 mState = NotStarted;
};

} // namespace KVG
