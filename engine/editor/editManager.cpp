#include "editor/editManager.h"

#include "audio/audioEmitter.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simSet.h"
#include "game/gameConnection.h"
#include "game/missionMarker.h"
#include "game/shapeBase.h"
#include "sceneGraph/simPath.h"

bool gEditorActive = false;

IMPLEMENT_CONOBJECT(EditManager);

namespace {
// Every object under the root group, descending only into groups.
template <class F> void forEveryObject(F &&f)
{
  SimGroupIterator it(Sim::getRootGroup());
  for (SimObject *obj = *it; obj; obj = it.next())
    f(obj);
}
// The subsystems' own editor flags: markers, paths, triggers, lights,
// emitters and the placement areas show while an editor is open.
void setEditorFlags(bool active)
{
  gEditorActive = active;
  gEditingMission = active;
  AudioEmitter::smEditorActive = active;
  Marker::smEditorActive = active;
}
} // namespace

EditManager::EditManager()
{
  for (MatrixF &m : mBookmarks)
    m.identity();
}

bool EditManager::onAdd()
{
  // GuiControl links the object's name under the class namespace.
  return Parent::onAdd();
}

bool EditManager::onWake()
{
  if (!Parent::onWake())
    return false;
  setEditorFlags(true);
  forEveryObject([](SimObject *obj) { obj->onEditorEnable(); });
  return true;
}

void EditManager::onSleep()
{
  forEveryObject([](SimObject *obj) { obj->onEditorDisable(); });
  setEditorFlags(false);
  Parent::onSleep();
}

SceneObject *EditManager::getControlObject()
{
  GameConnection *connection = GameConnection::getLocalClientConnection();
  return connection ? connection->getControlObject() : nullptr;
}

void EditManager::setBookmark(U32 index)
{
  if (index >= BookmarkCount)
    return;
  if (SceneObject *obj = getControlObject())
    mBookmarks[index] = obj->getTransform();
}

void EditManager::gotoBookmark(U32 index)
{
  if (index >= BookmarkCount)
    return;
  if (SceneObject *obj = getControlObject())
    obj->setTransform(mBookmarks[index]);
}

ConsoleMethod(EditManager, setBookmark, void, 3, 3, "")
{
  object->setBookmark(U32(dAtoi(argv[2])));
}

ConsoleMethod(EditManager, gotoBookmark, void, 3, 3, "")
{
  object->gotoBookmark(U32(dAtoi(argv[2])));
}
