// Script methods of "KVGameObjData" and "KVGameObj", and the team constants.
#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/objectMan.h"
#include "math/mRandom.h"
#include "terrain/terGrid.h"

namespace KVG {

namespace {
// Script angles are mostly in degrees while the object keeps radians: multiply on the way in,
// divide on the way out. 90 degrees becomes about 1.5708.
const F32 kDegToRad = F32(M_PI / 180.0);
// True for "true" in any case or for text that dAtoi reads as a non-zero whole number. "1" and
// "-3" count as true; "yes", "0.5", empty text and null count as false.
bool asBool(const char *text) { return text && (!dStricmp(text, "true") || dAtoi(text) != 0); }
// The text lives in the console's own return buffer, so the caller neither frees it nor keeps it
// past the script call. Results longer than the 96 bytes are cut.
char *formatted(const char *format, F32 a, F32 b, F32 c)
{
  char *buffer = Con::getReturnBuffer(96);
  dSprintf(buffer, 96, format, a, b, c);
  return buffer;
}
} // namespace

// Copies the enum into script globals so that scripts and C++ compare teams by the same numbers.
// Nothing is read back: a script that assigns to one of these variables changes only the script
// side. It has to run before any script that reads them.
void RegisterTeamConstants()
{
  Con::setIntVariable("$OST_NONE", OST_NONE);
  Con::setIntVariable("$OST_NEUTRAL", OST_NEUTRAL);
  Con::setIntVariable("$OST_PLAYER", OST_PLAYER);
  Con::setIntVariable("$OST_BANDIT", OST_BANDIT);
  Con::setIntVariable("$OST_ANIMAL", OST_ANIMAL);
}

// ---- KVGameObjData ------------------------------------------------------------------------

ConsoleMethod(KVGameObjData, getMountCount, S32, 2, 2, "") { return object->GetMountCount(); }
ConsoleMethod(KVGameObjData, getMountPosition, S32, 3, 3, "") { return object->GetMountPosition(dAtoi(argv[2])); }
ConsoleMethod(KVGameObjData, getMountObject, const char *, 3, 3, "") { return object->GetMountObject(dAtoi(argv[2])); }
ConsoleMethod(KVGameObjData, IsLinkObjData, bool, 2, 2, "") { return object->IsLinkObjData(); }
ConsoleMethod(KVGameObjData, IsChainObjData, bool, 2, 2, "") { return object->IsChainObjData(); }
ConsoleMethod(KVGameObjData, getIdleAnimationCount, S32, 2, 2, "") { return S32(object->GetIdles().size()); }
ConsoleMethod(KVGameObjData, getIdleAnimation, const char *, 3, 3, "")
{
  const KVGameObjData::IdleEntry *idle = object->GetIdle(dAtoi(argv[2]));
  return idle ? idle->tag : "";
}
// 0 is the answer both for an index without an idle entry and for an entry whose time is 0. A
// script that must tell them apart checks the index against getIdleAnimationCount.
ConsoleMethod(KVGameObjData, getIdleAnimationTime, F32, 3, 3, "")
{
  const KVGameObjData::IdleEntry *idle = object->GetIdle(dAtoi(argv[2]));
  return idle ? idle->time : 0.0f;
}
ConsoleMethod(KVGameObjData, getIdleAnimationPropCount, S32, 3, 3, "")
{
  const KVGameObjData::IdleEntry *idle = object->GetIdle(dAtoi(argv[2]));
  return idle ? S32(idle->props.size()) : 0;
}
ConsoleMethod(KVGameObjData, getIdleAnimationProp, const char *, 4, 4, "")
{
  const KVGameObjData::IdleEntry *idle = object->GetIdle(dAtoi(argv[2]));
  const S32 j = dAtoi(argv[3]);
  // The null test comes first because the bounds test reads the entry's prop list. A bad idle
  // index and a bad prop index therefore give the same empty text.
  return idle && j >= 0 && j < S32(idle->props.size()) ? idle->props[j].first : "";
}
ConsoleMethod(KVGameObjData, getIdleAnimationMountPos, S32, 4, 4, "")
{
  const KVGameObjData::IdleEntry *idle = object->GetIdle(dAtoi(argv[2]));
  const S32 j = dAtoi(argv[3]);
  // -1 stands for no such prop, since 0 could be a real mount position.
  return idle && j >= 0 && j < S32(idle->props.size()) ? idle->props[j].second : -1;
}
ConsoleMethod(KVGameObjData, getComponent, const char *, 3, 3, "") { return object->GetComponentDataName(dAtoi(argv[2])); }

// Script reads of the data block's lists, for the scripts that build on them.
ConsoleMethod(KVGameObjData, getComponentCount, S32, 2, 2, "") { return S32(object->GetComponentList().size()); }
ConsoleMethod(KVGameObjData, getFootprintValue, S32, 4, 4, "")
{
  const bf2terr::footPrint &footprint = object->GetFootprint();
  const S32 x = dAtoi(argv[2]), y = dAtoi(argv[3]);
  // The bounds are checked here before getCell is asked for a pointer to read through. A cell off
  // the footprint reads as 0, the same as a cell that holds 0.
  if (x < 0 || y < 0 || x >= footprint.width || y >= footprint.height)
    return 0;
  return footprint.getCell(x, y)->value;
}

// ---- KVGameObj ----------------------------------------------------------------------------

ConsoleMethod(KVGameObj, getServerLabel, const char *, 2, 2, "") { return object->GetServerLabel(); }
// The highlight is the object's light level, so clearing it is the same call as SetHighlight with
// 0.
ConsoleMethod(KVGameObj, ClearHighlight, void, 2, 2, "") { object->SetLightLevel(0.0f); }
ConsoleMethod(KVGameObj, SetHighlight, void, 3, 3, "") { object->SetLightLevel(F32(dAtof(argv[2]))); }
ConsoleMethod(KVGameObj, PlayVocal, S32, 3, 3, "") { return object->PlayVocal(argv[2]); }
ConsoleMethod(KVGameObj, PlaySFX, S32, 3, 3, "") { return object->PlaySFX(argv[2]); }
ConsoleMethod(KVGameObj, IsFullyHealed, bool, 2, 2, "") { return object->IsFullyHealed(); }
ConsoleMethod(KVGameObj, IsDoneHealing, bool, 2, 2, "") { return object->IsDoneHealing(); }
ConsoleMethod(KVGameObj, StartHealing, void, 2, 2, "") { object->StartHealing(); }
ConsoleMethod(KVGameObj, StopHealing, void, 2, 2, "") { object->StopHealing(); }
ConsoleMethod(KVGameObj, IsDead, bool, 2, 2, "") { return object->IsDead(); }
ConsoleMethod(KVGameObj, IsAlive, bool, 2, 2, "") { return object->IsAlive(); }
// Sets the scale and does not multiply the present one: two calls with 2 leave the object at 2,
// not 4.
ConsoleMethod(KVGameObj, ScaleUniform, void, 3, 3, "")
{
  const F32 s = F32(dAtof(argv[2]));
  object->setScale(Point3F(s, s, s));
}
// Takes degrees, and the true turns the footprint together with the shape. SetRotationZ below goes
// through RotateToZ instead and takes radians by default.
ConsoleMethod(KVGameObj, RotateZ, void, 3, 3, "") { object->SetRotationZ(F32(dAtof(argv[2])) * kDegToRad, true); }
ConsoleMethod(KVGameObj, GetZRotation, F32, 2, 2, "") { return object->ComputeZRotation() / kDegToRad; }
ConsoleMethod(KVGameObj, GetTeam, S32, 2, 2, "") { return object->GetTeam(); }
// Goes through ChangeTeam with its side effects and message, unlike the C++ member SetTeam, which
// only stores the number.
ConsoleMethod(KVGameObj, SetTeam, void, 3, 3, "") { object->ChangeTeam(dAtoi(argv[2]), true); }
// Measured on the world box, so scale and any tilt of the object count. GetBoundingBoxDim gives
// the scaled size along the object's own axes instead.
ConsoleMethod(KVGameObj, GetHeight, F32, 2, 2, "") { const Box3F &box = object->getWorldBox();
  return box.max.z - box.min.z; }
ConsoleMethod(KVGameObj, GetSightRange, F32, 2, 2, "") { return object->GetSightRange(); }
ConsoleMethod(KVGameObj, IsVisible, bool, 2, 2, "") { return object->IsVisible(); }
ConsoleMethod(KVGameObj, GenerateName, void, 2, 2, "")
{
  // Without a data block there is no name key and the text stays empty. An empty result leaves the
  // object's present name alone.
  if (const std::string name = object->GetData() ? GenerateObjectName(object->GetData()->nameKey) : std::string();
      !name.empty())
    object->SetName(name.c_str());
}
ConsoleMethod(KVGameObj, SetPosition, void, 4, 5, "")
{
  const F32 x = F32(dAtof(argv[2])), y = F32(dAtof(argv[3]));
  // argc counts the method name and the object too, so 5 means that z was given. A given z is an
  // absolute height, not one above the ground; without it the object is put on the terrain at x,
  // y.
  const F32 z = argc == 5 ? F32(dAtof(argv[4])) : ::getTerrainHeightAt(x, y);
  // Starting from the present transform keeps the rotation; only the position part is replaced.
  MatrixF mat = object->getTransform();
  mat.setPosition(Point3F(x, y, z));
  object->setTransform(mat);
}
ConsoleMethod(KVGameObj, GetType, const char *, 2, 2, "") { return object->GetDataBlockName(); }
ConsoleMethod(KVGameObj, GetSound, const char *, 3, 3, "") { return object->GetSound(argv[2]); }
ConsoleMethod(KVGameObj, CanDamage, bool, 2, 2, "") { return object->CanBeDamaged(); }
ConsoleMethod(KVGameObj, ShowShadow, bool, 2, 2, "") { return object->GetShowShadow(); }
ConsoleMethod(KVGameObj, NumHotSpots, S32, 2, 2, "") { return object->NumHotSpots(); }
ConsoleMethod(KVGameObj, NumAvailableHotSpots, S32, 2, 2, "") { return object->NumAvailableHotSpots(); }
ConsoleMethod(KVGameObj, GetAvailableHotSpot, S32, 2, 2, "") { return object->GetAvailableHotSpot(); }
ConsoleMethod(KVGameObj, GetObjectHotSpot, S32, 3, 3, "") { return object->GetObjectHotSpot(dAtoi(argv[2])); }
ConsoleMethod(KVGameObj, GetDefaultMount, const char *, 3, 3, "") { return object->GetDefaultMount(dAtoi(argv[2])); }
ConsoleMethod(KVGameObj, GetTempMount, const char *, 3, 3, "") { return object->GetTempMount(dAtoi(argv[2])); }
ConsoleMethod(KVGameObj, SetDefaultMount, bool, 4, 4, "") { return object->SetMountName(dAtoi(argv[2]), argv[3]); }
ConsoleMethod(KVGameObj, HasTempMount, bool, 4, 5, "")
{
  // A missing last argument means not priority. argc is tested first because argv[4] exists only
  // in the five-argument form.
  return object->HasTempMount(dAtoi(argv[2]), argv[3], argc == 5 && asBool(argv[4]));
}
ConsoleMethod(KVGameObj, PushTempMount, bool, 4, 5, "")
{
  return object->PushTempMount(dAtoi(argv[2]), argv[3], argc == 5 && asBool(argv[4]));
}
ConsoleMethod(KVGameObj, PopTempMount, bool, 4, 4, "") { return object->PopTempMount(dAtoi(argv[2]), argv[3]); }
// A slot has no separate cleared state here: clearing its default mount is naming it with empty
// text.
ConsoleMethod(KVGameObj, ClearDefaultMount, bool, 3, 3, "") { return object->SetMountName(dAtoi(argv[2]), ""); }
ConsoleMethod(KVGameObj, ClearTempMount, bool, 3, 3, "") { return object->ClearTempMount(dAtoi(argv[2])); }
ConsoleMethod(KVGameObj, RestoreDefaultMounts, bool, 2, 2, "") { return object->RestoreDefaultMounts(); }
ConsoleMethod(KVGameObj, RestoreTempMounts, void, 2, 2, "") { object->RestoreTempMounts(); }
ConsoleMethod(KVGameObj, OccupyHotSpot, bool, 4, 4, "") { return object->OccupyHotSpot(dAtoi(argv[2]), dAtoi(argv[3])); }
ConsoleMethod(KVGameObj, UnoccupyHotSpot, void, 3, 3, "") { object->UnoccupyHotSpot(dAtoi(argv[2])); }
ConsoleMethod(KVGameObj, GetHotSpotX, F32, 3, 3, "") { return object->GetHotSpotPosition(dAtoi(argv[2])).x; }
ConsoleMethod(KVGameObj, GetHotSpotY, F32, 3, 3, "") { return object->GetHotSpotPosition(dAtoi(argv[2])).y; }
ConsoleMethod(KVGameObj, GetMaxHealth, F32, 2, 2, "") { return object->GetMaxHealth(); }
ConsoleMethod(KVGameObj, GetAICmd, const char *, 2, 2, "") { return object->GetData() ? object->GetData()->aicmd : ""; }
ConsoleMethod(KVGameObj, SetRotationZ, void, 3, 4, "")
{
  F32 angle = F32(dAtof(argv[2]));
  // The angle is in radians unless the optional flag says degrees: "1.5708" and "90, true" ask for
  // the same turn.
  if (argc == 4 && asBool(argv[3]))
    angle *= kDegToRad;
  object->RotateToZ(angle);
}
ConsoleMethod(KVGameObj, GetIdleAnimationProp, const char *, 4, 4, "")
{
  return object->GetIdleAnimationProp(dAtoi(argv[2]), dAtoi(argv[3]));
}
ConsoleMethod(KVGameObj, GetHotSpotAngle, F32, 3, 3, "") { return object->GetHotSpotAngle(dAtoi(argv[2])); }
ConsoleMethod(KVGameObj, GetHotSpotAnimation, const char *, 3, 3, "")
{
  return object->GetHotSpotAnimation(dAtoi(argv[2]));
}
// GetAIName is defined with the AI component (game/AI/cCmpAIConsole.cpp).
ConsoleMethod(KVGameObj, GetPortraitIdleTime, F32, 2, 2, "")
{
  return object->GetData() ? object->GetData()->GetPortraitIdleTime() : 0.0f;
}
ConsoleMethod(KVGameObj, GetPortraitIdleAnimation, const char *, 2, 2, "")
{
  return object->GetData() ? object->GetData()->GetRandomPortraitAnimation() : "";
}
// Effect entries hold their names as string table entries, so the script's text is turned into one
// before the lookup.
ConsoleMethod(KVGameObj, runningEffect, bool, 3, 3, "") { return object->IsEffectRunning(StringTable->insert(argv[2])); }
ConsoleMethod(KVGameObj, moveToDestination, void, 5, 5, "")
{
  // The last argument is the mover's id; a move started by a script has none and passes 0.
  object->MoveToDestination(Point2F(F32(dAtof(argv[2])), F32(dAtof(argv[3]))), F32(dAtof(argv[4])), 0);
}
ConsoleMethod(KVGameObj, clearDestination, void, 2, 2, "") { object->ClearDestination(); }
ConsoleMethod(KVGameObj, transformPoint, const char *, 4, 5, "")
{
  Point3F in(F32(dAtof(argv[2])), F32(dAtof(argv[3])), argc == 5 ? F32(dAtof(argv[4])) : 0.0f), out;
  // Turns a point of the object's own space into a world point by rotation and position; the
  // object's scale is not part of this matrix. With an unrotated object at 10 5 0, the point 1 2
  // gives 11 7 0, as a missing z counts as 0.
  object->getTransform().mulP(in, out);
  return formatted("%f %f %f", out.x, out.y, out.z);
}
ConsoleMethod(KVGameObj, getSaveID, S32, 2, 2, "") { return object->GetSaveID(); }
ConsoleMethod(KVGameObj, canGetToDoor, bool, 2, 2, "") { return !object->IsDoorUnreachable(); }
ConsoleMethod(KVGameObj, isOnRamp, bool, 2, 2, "") { return object->IsOnRamp(); }
ConsoleMethod(KVGameObj, IsOnAnEnemyTeam, bool, 2, 2, "") { return object->IsOnAnEnemyTeam(); }
ConsoleMethod(KVGameObj, GetFirstName, const char *, 2, 2, "") { return object->GetFirstName(); }
ConsoleMethod(KVGameObj, GetLastName, const char *, 2, 2, "") { return object->GetLastName(); }
ConsoleMethod(KVGameObj, GetBoundingBoxDim, const char *, 2, 2, "")
{
  const Box3F &box = object->getObjBox();
  const Point3F s = object->getScale();
  // The object box is unscaled, so each side is multiplied here: a box 2 wide at scale 1.5 reports
  // 3. Turning the object does not change the result.
  return formatted("%g %g %g", s.x * (box.max.x - box.min.x), s.y * (box.max.y - box.min.y),
                   s.z * (box.max.z - box.min.z));
}
ConsoleMethod(KVGameObj, destroyedBy, S32, 2, 2, "") { return object->GetDestroyerID(); }
// A plain question from script: no attached object takes part, and the footprint is not drawn.
ConsoleMethod(KVGameObj, CheckPlacement, bool, 2, 2, "") { return object->CheckPlacement(nullptr, false); }
ConsoleMethod(KVGameObj, IsLinkObj, bool, 2, 2, "") { return object->IsLinkObj(); }

// The switch is set on the object database, not on one object. Without a database the call does
// nothing.
ConsoleFunction(KVGEnableComponent, void, 2, 2, "")
{
  if (KVObjectDatabase *database = KVObjectDatabase::Find())
    database->SetComponentFlag(dAtoi(argv[1]), true);
}
ConsoleFunction(KVGDisableComponent, void, 2, 2, "")
{
  if (KVObjectDatabase *database = KVObjectDatabase::Find())
    database->SetComponentFlag(dAtoi(argv[1]), false);
}

// Finds a spot at or near the given point that is at least 2 units from every living server
// character, and returns it as "x y". With no database or no characters the point comes back
// unchanged.
ConsoleFunction(KVGGetCharacterPlacement, const char *, 3, 3, "")
{
  Point2F point(F32(dAtof(argv[1])), F32(dAtof(argv[2])));
  KVObjectDatabase *database = KVObjectDatabase::Find();
  std::vector<Point2F> characters;
  for (S32 index : {KVObjectDatabase::ServerCharacters}) {
    KVGameObjList *list = database ? database->GetList(index) : nullptr;
    for (U32 i = 0; list && i < list->GetSize(); ++i) {
      KVGameObj *character = nullptr;
      // Dead characters are left out, so a spot may be on top of one. Positions are copied once,
      // before the walk starts, and height is ignored.
      if (list->GetObject(i, &character) && character && character->IsAlive()) {
        const Point3F p = character->getPosition();
        characters.emplace_back(p.x, p.y);
      }
    }
  }
  // Every move takes the point further out, so the walk ends.
  for (U32 guard = 0; guard < 100000; ++guard) {
    bool moved = false;
    for (const Point2F &c : characters) {
      const F32 dx = c.x - point.x, dy = c.y - point.y;
      // Compares squared distances, so 4 means 2 units. Exactly 2 apart is far enough: with a
      // character at 10 10 and the point starting there, two steps in y end at 10 12.
      if (dx * dx + dy * dy < 4.0f) {
        // Half of the steps go one unit along y, a quarter along x and a quarter along both. No
        // step goes back, so the point cannot swing between two characters.
        if ((gGlobalRandom.randI() & 1) == 0)
          point.y += 1.0f;
        else {
          point.x += 1.0f;
          if (gGlobalRandom.randI() & 1)
            point.y += 1.0f;
        }
        moved = true;
        // The scan starts again from the first character after a step, because the new point may
        // be too close to one already passed.
        break;
      }
    }
    // A full scan without a step means the point is clear of everyone. If the round limit is
    // reached first, the point is returned where it then stands.
    if (!moved)
      break;
  }
  char *buffer = Con::getReturnBuffer(64);
  dSprintf(buffer, 64, "%g %g", point.x, point.y);
  return buffer;
}

} // namespace KVG

namespace KVG {

// A game object of this process's client alone, never ghosted (a placement
// preview): made as a ghost is, data block first, then added.
ConsoleFunction(kvgNewClientObject, S32, 3, 4, "(name, dataBlock[, team])")
{
  // An unknown name and an object of another class both end as null here, so one test covers them.
  KVGameObjData *data = dynamic_cast<KVGameObjData *>(Sim::findObject(argv[2]));
  if (!data) {
    Con::errorf("kvgNewClientObject: %s is no game object data block", argv[2]);
    return 0;
  }
  KVGameObj *object = new KVGameObj;
  // Set before the data block and the registration, since code run by either may ask whether this
  // is a server object, and the answer comes from this flag.
  object->setNetFlags(NetObject::IsGhost);
  if (!object->setDataBlock(data)) {
    // The object is not registered yet, so a plain delete is right; once registered it would have
    // to go through deleteObject.
    delete object;
    Con::errorf("kvgNewClientObject: %s did not take its data block", argv[2]);
    return 0;
  }
  // Only stores the team, without the side effects of ChangeTeam. Without the argument the object
  // keeps the team it has.
  if (argc > 3)
    object->SetTeam(dAtoi(argv[3]));
  // An empty name argument registers the object without a name, so it can be reached only by the
  // returned id.
  if (!(argv[1][0] ? object->registerObjectWithName(argv[1]) : object->registerObject())) {
    delete object;
    Con::errorf("kvgNewClientObject: %s could not be added", argv[2]);
    return 0;
  }
  Sim::getRootGroup()->addObject(object);
  // Registered objects have non-zero ids, so a script can take 0 as failure. The object stays in
  // the root group until it is deleted, which is up to the script that asked for it.
  return S32(object->getId());
}

} // namespace KVG
