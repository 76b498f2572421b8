// Script methods and functions of the game connection.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/gameConnection.h"
#include "game/gameConnectionEvents.h"
#include "game/shapeBase.h"
#include "platform/platform.h"

ConsoleMethod(GameConnection, setJoinPassword, void, 3, 3, "(password)") { object->setJoinPassword(argv[2]); }

// The first two arguments are the method name and the object, so 22 leaves room for 20 of the
// script's own.
ConsoleMethod(GameConnection, setConnectArgs, void, 2, 22, "(args...)")
{
  object->setConnectArgs(U32(argc - 2), argv + 2);
}

ConsoleMethod(GameConnection, transmitDataBlocks, void, 3, 3, "(sequence)")
{
  object->transmitDataBlocks(dAtoi(argv[2]));
}

ConsoleMethod(GameConnection, activateGhosting, void, 2, 2, "()") { object->activateGhosting(); }

ConsoleMethod(GameConnection, resetGhosting, void, 2, 2, "()") { object->resetGhosting(); }

// The typed lookup fails both for an unknown name and for an object that is not a ShapeBase; the
// current control object then stays.
ConsoleMethod(GameConnection, setControlObject, bool, 3, 3, "(object)")
{
  ShapeBase *shape;
  if (!Sim::findObject(argv[2], shape))
    return false;
  object->setControlObject(shape);
  return true;
}

ConsoleMethod(GameConnection, getControlObject, S32, 2, 2, "()")
{
  ShapeBase *control = object->getControlObject();
  return control ? S32(control->getId()) : 0;
}

ConsoleMethod(GameConnection, isAIControlled, bool, 2, 2, "()") { return object->isAIControlled(); }

// The size is set through a static function, so it is not tied to the connection the script calls
// it on.
ConsoleMethod(GameConnection, chaseCam, bool, 3, 3, "(size)") { return GameConnection::setChaseQueueSize(dAtoi(argv[2])); }

ConsoleMethod(GameConnection, setControlCameraFov, void, 3, 3, "(fov)") { object->setControlCameraFov(dAtof(argv[2])); }

// Returns 0 when the connection reports no field of view, so a script should test for that before
// using it.
ConsoleMethod(GameConnection, getControlCameraFov, F32, 2, 2, "()")
{
  F32 fov = 0.0f;
  return object->getControlCameraFov(&fov) ? fov : 0.0f;
}

ConsoleMethod(GameConnection, setBlackOut, void, 4, 4, "(fadeToBlack, ms)")
{
  object->setBlackOut(dAtob(argv[2]), dAtoi(argv[3]));
}

// Does nothing on a client's connection to a server, as the CRC travels from server to client. A
// negative number keeps its 32 bits: -1 is sent as 0xFFFFFFFF.
ConsoleMethod(GameConnection, setMissionCRC, void, 3, 3, "(crc)")
{
  if (object->isConnectionToServer())
    return;
  object->postNetEvent(new SetMissionCRCEvent(U32(dAtoi(argv[2]))));
}

// The reason has to be stored before deleteObject, after which the connection must not be touched.
ConsoleMethod(GameConnection, delete, void, 2, 3, "([reason])")
{
  if (argc == 3)
    object->setDisconnectReason(argv[2]);
  object->deleteObject();
}

// Failure is only reported on the console; a script that needs to know can ask isDemoRecording.
ConsoleMethod(GameConnection, startRecording, void, 3, 3, "(fileName)")
{
  char path[1024];
  Con::expandScriptFilename(path, sizeof(path), argv[2]);
  if (!object->startDemoRecord(path))
    Con::errorf("Unable to open demo file %s for recording.", path);
}

ConsoleMethod(GameConnection, stopRecording, void, 2, 2, "()") { object->stopRecording(); }

// After false the connection has already deleted itself, so the script's id for it is no longer
// valid.
ConsoleMethod(GameConnection, playDemo, bool, 3, 3, "(fileName)") { return object->playDemo(argv[2]); }

ConsoleMethod(GameConnection, isDemoPlaying, bool, 2, 2, "()") { return object->isPlayingBack(); }

ConsoleMethod(GameConnection, isDemoRecording, bool, 2, 2, "()") { return object->isRecording(); }

// Lists the classes that have an id in this connection's class group, in the order of the class
// list and not by id.
ConsoleMethod(GameConnection, listClassIDs, void, 2, 2, "()")
{
  Con::printf("--------------- Class ID Listing ----------------");
  Con::printf(" id    |   name");
  const U32 group = object->getNetClassGroup();
  for (AbstractClassRep *rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass()) {
    if (group >= NetClassGroupsCount || rep->mClassType == NetClassTypeNone)
      continue;
    // A negative id means the class has none in this group.
    const S32 id = rep->getClassId(group);
    if (id < 0)
      continue;
    // An instance is made and deleted at once just to leave out classes that cannot be created, so
    // listing runs the constructor of each class shown.
    ConsoleObject *probe = rep->create();
    if (!probe)
      continue;
    delete probe;
    // The format pads with zeros to seven digits: id 12 prints as 0000012.
    Con::printf("%7.7d| %s", id, rep->getClassName());
  }
}

// Answers for the process's connection to a server, whichever object it is called on. None gives
// -1, where getControlObject and getCameraObject give 0.
ConsoleMethod(GameConnection, getServerConnection, S32, 1, 2, "()")
{
  GameConnection *connection = GameConnection::getConnectionToServer();
  if (!connection) {
    Con::errorf("GameConnection::getServerConnection - no connection available.");
    return -1;
  }
  return S32(connection->getId());
}

// Returns 0 without changing the camera when the name is unknown or not a ShapeBase. Removing the
// camera object takes clearCameraObject, which passes null.
ConsoleMethod(GameConnection, setCameraObject, S32, 3, 3, "(object)")
{
  ShapeBase *shape;
  if (!Sim::findObject(argv[2], shape))
    return 0;
  object->setCameraObject(shape);
  return 1;
}

ConsoleMethod(GameConnection, getCameraObject, S32, 2, 2, "()")
{
  ShapeBase *camera = object->getCameraObject();
  return camera ? S32(camera->getId()) : 0;
}

ConsoleMethod(GameConnection, clearCameraObject, void, 2, 2, "()") { object->setCameraObject(nullptr); }

ConsoleMethod(GameConnection, isFirstPerson, bool, 2, 2, "()") { return object->isFirstPerson(); }

ConsoleMethod(GameConnection, setFirstPerson, void, 3, 3, "(on)") { object->setFirstPerson(dAtob(argv[2])); }

// Accepts any SceneObject, a wider choice than the ShapeBase that the control and camera setters
// demand.
ConsoleMethod(GameConnection, setSelectedObj, bool, 3, 3, "(object)")
{
  SceneObject *selected;
  if (!Sim::findObject(argv[2], selected))
    return false;
  object->setSelectedObject(selected);
  return true;
}

// No selection gives -1, not 0, so a script must not test the result as a plain truth value.
ConsoleMethod(GameConnection, getSelectedObj, S32, 2, 2, "()")
{
  SceneObject *selected = object->getSelectedObject();
  return selected ? S32(selected->getId()) : -1;
}

ConsoleMethod(GameConnection, clearSelectedObj, void, 2, 2, "()") { object->setSelectedObject(nullptr); }

ConsoleMethod(GameConnection, setPreSelectedObjFromRollover, void, 2, 2, "()")
{
  object->setPreSelectedObjFromRollover();
}

ConsoleMethod(GameConnection, clearPreSelectedObj, void, 2, 2, "()") { object->clearPreSelectedObj(); }

ConsoleMethod(GameConnection, setSelectedObjFromPreSelected, void, 2, 2, "()")
{
  object->setSelectedObjFromPreSelected();
}
