// The game objects an interior file describes, made by magicButton in the
// world space of one instance: game entities, and per door its group, path
// with markers, triggers and the door itself. A press removes the set an
// earlier press made, so each instance holds one set.
#include <algorithm>
#include <cstdio>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "collision/polyhedron.h"
#include "interior/interiorInstance.h"
#include "math/mQuat.h"
#include "sceneGraph/simPath.h"
#include "platform/hookList.h"

namespace {

void writeProperties(SimObject *object, const InteriorDictionary &dictionary)
{
  for (const InteriorDictionary::Entry &entry : dictionary.entries)
    object->setDataField(StringTable->insert(entry.name), nullptr, entry.value);
}

// Climbs from the object's own class through its parents, so a class derived from GameBase counts
// too; letter case is ignored. The object must not be null.
bool isGameBase(const ConsoleObject *object)
{
  for (const AbstractClassRep *rep = object->getClassRep(); rep; rep = rep->getParentClass())
    if (!dStricmp(rep->getClassName(), "GameBase"))
      return true;
  return false;
}

MatrixF translation(const Point3F &p)
{
  MatrixF mat(true);
  mat.setPosition(p);
  return mat;
}

} // namespace

// Scale is applied in object space, before rotation and translation. With scale 2 on each axis, no
// rotation and the instance at (10, 0, 0), the point (1, 0, 0) lands at (12, 0, 0).
Point3F InteriorInstance::toWorld(const Point3F &p) const
{
  Point3F scaled = p;
  scaled.convolve(mObjScale);
  mObjToWorld.mulP(scaled);
  return scaled;
}

// The offset is scaled, then turned as a direction by mulV, so the instance's position is added
// just once. mObjScale enters only the offset here; createEntities hands it to the trigger
// separately through setScale.
MatrixF InteriorInstance::getTriggerTransform(const InteriorResource::TriggerRecord &trigger) const
{
  Point3F offset = trigger.offset;
  offset.convolve(mObjScale);
  mObjToWorld.mulV(offset, offset);
  MatrixF mat = mObjToWorld;
  mat.setPosition(mObjToWorld.getPosition() + offset);
  return mat;
}

// A function-local static is built on the first call, so the table exists even for code that runs
// during static initialisation.
InteriorInstance::EntityHooks &InteriorInstance::entityHooks()
{
  static EntityHooks hooks;
  return hooks;
}

// Works by id and not by pointer, so an object deleted elsewhere in the meantime is simply not
// found.
void InteriorInstance::removeEntities()
{
  // Objects the set named and that still live; deleting a group takes its
  // members along.
  for (SimObjectId id : mEntityIds)
    if (SimObject *object = Sim::findObjectById(id))
      object->deleteObject();
  mEntityIds.clear();
}

void InteriorInstance::createEntities()
{
  // Without a resource the earlier set is left in place, because removal comes after this test.
  if (!mInteriorRes)
    return;
  removeEntities();
  SimGroup *home = getGroup();
  // Takes registered objects, since the id is recorded here for removeEntities. Only entities and
  // door groups pass through; a group's members go when the group is deleted.
  auto keep = [&](SimObject *object) {
    if (home)
      home->addObject(object);
    mEntityIds.push_back(object->getId());
  };

  for (const auto &entity : mInteriorRes->gameEntities) {
    const char *className = entity->gameClass ? entity->gameClass : "";
    ConsoleObject *made = AbstractClassRep::createByName(className);
    auto *object = dynamic_cast<SceneObject *>(made);
    // made can be null or an object that is no SceneObject; the delete below covers both, as
    // deleting null does nothing.
    if (!object) {
      Con::errorf("Invalid game class for entity: %s", className);
      delete made;
      continue;
    }
    const char *dataBlock = entity->dataBlock ? entity->dataBlock : "";
    if (isGameBase(object))
      object->setDataField(StringTable->insert("dataBlock"), nullptr, dataBlock);
    object->setModStaticFields(true);
    writeProperties(object, entity->dictionary);
    object->setModStaticFields(false);
    // Set after the properties, so the record's position is the one that holds. Only the position
    // is taken to world; the instance's rotation and scale are not passed on.
    object->setTransform(translation(toWorld(entity->position)));
    if (!object->registerObject()) {
      Con::errorf("Failed to register entity: %s: %s", className, dataBlock);
      delete object;
      continue;
    }
    Con::errorf("Created entity: %s: %s", className, dataBlock);
    keep(object);
  }

  for (const auto &part : mInteriorRes->pathedParts) {
    const char *name = part->name ? part->name : "";
    // The door is made and filled first but registered last, after its path and triggers exist.
    SimObject *door = dynamic_cast<SimObject *>(AbstractClassRep::createByName("PathedInterior"));
    if (door) {
      char index[32];
      std::snprintf(index, sizeof(index), "%u", part->interiorIndex);
      door->setDataField(StringTable->insert("interiorIndex"), nullptr, index);
      door->setDataField(StringTable->insert("interiorResource"), nullptr, mInteriorFileName);
      door->setDataField(StringTable->insert("dataBlock"), nullptr, part->dataBlock ? part->dataBlock : "");
      char offset[96];
      std::snprintf(offset, sizeof(offset), "%g %g %g", part->offset.x, part->offset.y, part->offset.z);
      door->setDataField(StringTable->insert("offset"), nullptr, offset);
      writeProperties(door, part->dictionary);
      // Base transform: the instance's rotation at the part's offset taken
      // to world, so the part stands where the map put it; the instance's
      // scale.
      const Point3F base = toWorld(part->offset);
      char text[128];
      std::snprintf(text, sizeof(text), "%.7g %.7g %.7g", base.x, base.y, base.z);
      door->setDataField(StringTable->insert("basePosition"), nullptr, text);
      AngAxisF rotation;
      rotation.setFromMatrix(mObjToWorld);
      // The axis is followed by the angle in degrees: a quarter turn is written as 90, not 1.5708.
      std::snprintf(text, sizeof(text), "%.7g %.7g %.7g %.7g", rotation.axis.x, rotation.axis.y, rotation.axis.z,
                    mRadToDeg(rotation.angle));
      door->setDataField(StringTable->insert("baseRotation"), nullptr, text);
      std::snprintf(text, sizeof(text), "%.7g %.7g %.7g", mObjScale.x, mObjScale.y, mObjScale.z);
      door->setDataField(StringTable->insert("baseScale"), nullptr, text);
    }

    auto *group = new SimGroup;
    group->registerObject();
    keep(group);
    char groupName[64];
    // A part named lift gets the group name lift_g; the buffer leaves room for names of up to 61
    // characters.
    std::snprintf(groupName, sizeof(groupName), "%s_g", name);
    group->assignName(groupName);

    auto *path = new Path;
    path->registerObject();
    group->addObject(path);
    for (U32 i = 0; i < part->wayPoints.size(); ++i) {
      const InteriorResource::WayPoint &node = part->wayPoints[i];
      auto *marker = new Marker;
      marker->mSeqNum = S32(i);
      marker->mMSToNext = S32(node.msToNext);
      marker->mSmoothingType = S32(node.smoothingType);
      marker->registerObject();
      path->addObject(marker);
      marker->setTransform(translation(toWorld(node.position)));
    }
    // Published now, so that clients hold the path before the door's ghost
    // (whose times are sent in the path's bits) reaches them.
    path->updatePath();

    for (U32 t : part->triggerIds) {
      // An id past the trigger table is skipped, and the rest of the door is still built.
      if (t >= mInteriorRes->triggers.size())
        continue;
      const InteriorResource::TriggerRecord &record = *mInteriorRes->triggers[t];
      auto *trigger = dynamic_cast<SceneObject *>(AbstractClassRep::createByName("Trigger"));
      if (!trigger)
        continue;
      trigger->setDataField(StringTable->insert("dataBlock"), nullptr, record.dataBlock ? record.dataBlock : "");
      writeProperties(trigger, record.dictionary);
      // The record's volume as it stands; without the game's hook, the box
      // of its points.
      if (!record.points.empty() && entityHooks().setTriggerPolyhedron) {
        Polyhedron volume;
        for (const Point3F &p : record.points)
          volume.pointList.push_back(p);
        for (const PlaneF &p : record.planes)
          volume.planeList.push_back(p);
        for (const InteriorResource::TriggerRecord::Edge &e : record.edges) {
          // words holds the two faces first, then the two vertices.
          Polyhedron::Edge edge;
          edge.face[0] = S32(e.words[0]), edge.face[1] = S32(e.words[1]);
          edge.vertex[0] = S32(e.words[2]), edge.vertex[1] = S32(e.words[3]);
          volume.edgeList.push_back(edge);
        }
        entityHooks().setTriggerPolyhedron(trigger, volume);
      } else if (!record.points.empty()) {
        // Starting from the first point needs no artificial limits, and a single point gives a box
        // of size 0.
        Box3F box(record.points[0], record.points[0]);
        for (const Point3F &p : record.points) {
          box.min.setMin(p);
          box.max.setMax(p);
        }
        const Point3F size = box.max - box.min;
        char text[256];
        // A corner followed by three edge vectors along x, y and z. A box from (0, 0, 0) to (2, 3,
        // 4) becomes 0 0 0 2 0 0 0 3 0 0 0 4.
        std::snprintf(text, sizeof(text), "%g %g %g %g 0 0 0 %g 0 0 0 %g", box.min.x, box.min.y, box.min.z, size.x,
                      size.y, size.z);
        trigger->setDataField(StringTable->insert("polyhedron"), nullptr, text);
      }
      trigger->setScale(mObjScale);
      trigger->setTransform(getTriggerTransform(record));
      // The trigger is not in the group yet, so one that fails here has to be deleted by hand.
      if (!trigger->registerObject()) {
        delete trigger;
        continue;
      }
      group->addObject(trigger);
      trigger->assignName(record.name.c_str());
    }

    // The group, path and triggers made above stay even when there is no door.
    if (!door) {
      Con::warnf("Warning, could not register door. Door skipped!");
      continue;
    }
    door->assignName(name);
    if (!door->registerObject()) {
      Con::warnf("Warning, could not register door. Door skipped!");
      delete door;
      continue;
    }
    // Membership in the group is what lets removeEntities reach the door, whose own id is not
    // recorded.
    group->addObject(door);
  }
}

ConsoleMethod(InteriorInstance, magicButton, void, 2, 2, "")
{
  if (object->isClientObject()) {
    Con::errorf("InteriorInstance: client objects may not receive console commands. Ignored");
    return;
  }
  object->createEntities();
}

KV_DECLARE_HOOK_TABLE(InteriorInstance::entityHooks(), setTriggerPolyhedron);
