/*
 * Holds the mission rectangle and flight ceiling on the server and streams them to the client
 * ghosts. Field loading fills the members, then onAdd passes the rectangle through setArea, which
 * also refreshes the process-wide copy and marks a server object for sending. packUpdate and
 * unpackUpdate must keep the same order and types.
 */
#include "game/missionArea.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "console/core/mathTypes.h"

IMPLEMENT_CO_NETOBJECT_V1(MissionArea);

RectI MissionArea::smMissionArea(768, 768, 512, 512);

MissionArea::MissionArea() : mArea(-1024, -1024, 0, 0) { mNetFlags |= ScopeAlways | Ghostable; }

void MissionArea::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Dimensions");
  addField("area", TypeRectI, Offset(mArea, MissionArea));
  addField("flightCeiling", TypeF32, Offset(mFlightCeiling, MissionArea));
  addField("flightCeilingRange", TypeF32, Offset(mFlightCeilingRange, MissionArea));
  endGroup("Dimensions");
}

MissionArea *MissionArea::getServerObject()
{
  SimSet *set = Sim::getGhostAlwaysSet();
  if (!set)
    return nullptr;
  for (SimObject *member : *set)
    if (MissionArea *area = dynamic_cast<MissionArea *>(member))
      return area;
  return nullptr;
}

bool MissionArea::onAdd()
{
  // Must run before this object can be in the ghost-always set, or it would find itself and be
  // refused. Client ghosts skip the test.
  if (isServerObject() && getServerObject()) {
    Con::errorf("MissionArea::onAdd - MissionArea already instantiated!");
    return false;
  }
  if (!Parent::onAdd())
    return false;
  setArea(mArea);
  return true;
}

void MissionArea::setArea(const RectI &area)
{
  mArea = area;
  smMissionArea = area;
  // Updates flow from server to client, so a ghost marks nothing.
  if (isServerObject())
    setDirtyBits(UpdateMask);
}

U32 MissionArea::packUpdate(NetConnection *, U32 mask, BitStream *stream)
{
  if (stream->writeFlag(mask & UpdateMask)) {
    stream->write(mArea.point.x);
    stream->write(mArea.point.y);
    stream->write(mArea.extent.x);
    stream->write(mArea.extent.y);
    stream->write(mFlightCeiling);
    stream->write(mFlightCeilingRange);
  }
  // No bits are left over for a later update.
  return 0;
}

void MissionArea::unpackUpdate(NetConnection *, BitStream *stream)
{
  if (!stream->readFlag())
    return;
  stream->read(&mArea.point.x);
  stream->read(&mArea.point.y);
  stream->read(&mArea.extent.x);
  stream->read(&mArea.extent.y);
  stream->read(&mFlightCeiling);
  stream->read(&mFlightCeilingRange);
}

ConsoleMethod(MissionArea, getArea, const char *, 2, 2, "()")
{
  // Four S32 values take at most 11 characters each; with three spaces and the terminator that is
  // 48 bytes of the 64.
  char *buffer = Con::getReturnBuffer(64);
  const RectI &area = object->getArea();
  dSprintf(buffer, 64, "%d %d %d %d", area.point.x, area.point.y, area.extent.x, area.extent.y);
  return buffer;
}

ConsoleMethod(MissionArea, setArea, void, 6, 6, "(x, y, width, height)")
{
  if (object->isClientObject()) {
    Con::errorf("MissionArea::cSetArea - cannot alter client object!");
    return;
  }
  // argv[0] and argv[1] are the method and the object, so x starts at argv[2].
  object->setArea(RectI(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]), dAtoi(argv[5])));
}
