/*
 * Builds messages, either from typed values or from script text, and hands the scripted ones to
 * the router. A script call on MsgSender gives a type number and its arguments; BuildFromArgs uses
 * the type to pick a reader from kReaders, the reader checks the argument count and converts the
 * texts, and a Build method creates and fills the message. Null at any stage means no message, and
 * the script entry points then deliver nothing. The entry points share the router singleton and
 * depend on it having a builder. Task dialogs are made by a function that must be registered
 * beforehand.
 */
#include "game/Message/msgBuilder.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/Message/kvGameObjMsgs.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Message/kvMsgTypes.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "sim/netConnection.h"

namespace KVG {

IMPLEMENT_CONOBJECT(MsgSender);

namespace {

// Text that is not a number gives 0, so arguments read this way must be numeric ids; object names
// work only where a reader uses Sim::findObject.
U32 number(const char *text) { return U32(dAtoi(text)); }

KVGameObj *objectById(const char *text) { return ObjectMan::LookupKVGameObj(number(text)); }

// Null if the id is unknown or belongs to something other than a list.
KVGameObjList *listById(const char *text)
{
  return dynamic_cast<KVGameObjList *>(Sim::findObjectById(SimObjectId(number(text))));
}

// Without an object manager no id counts as a prop, so prop messages are refused instead of
// failing on a null manager.
bool hasProp(U32 id)
{
  ObjectMan *manager = ObjectMan::Find();
  return manager && manager->HasPropCmp(id);
}

// P at position 0, then the members of list X or X at position 1.
void fillActors(KVGameObjMsg *msg, U32 p, U32 x)
{
  // P has to go in first: the list members are added without a position and follow what is already
  // there. With p 5 and a list holding 8 and 9, the message holds 5, 8, 9.
  msg->AddObjectIdAt(p, 0);
  if (KVGameObjList *list = dynamic_cast<KVGameObjList *>(Sim::findObjectById(SimObjectId(x))))
    msg->AddObjectsFrom(list);
  else
    msg->AddObjectIdAt(x, 1);
}

bool objectOrList(U32 id) { return ObjectMan::IsGameObject(id) || ObjectMan::IsGameObjList(id); }

} // namespace

// An object takes precedence over a list if both are given. False means the message was left
// untouched; the callers here rule that out before they create it.
bool MsgBuilder::FillObjectOrList(KVGameObjMsg *msg, KVGameObj *object, const KVGameObjList *list)
{
  if (object) {
    msg->AddObjectAt(object, 0);
    return true;
  }
  if (list) {
    msg->CopyObjects(list);
    return true;
  }
  return false;
}

KVMsg *MsgBuilder::BuildCreateMsg(KVGameObj *object, const KVGameObjList *list)
{
  // Tested before the allocation, so a refused request leaves no half-filled message behind.
  if (!object && !list)
    return nullptr;
  KVGameObjMsg *msg = new KVGameObjCreateMsg;
  FillObjectOrList(msg, object, list);
  return msg;
}

KVMsg *MsgBuilder::BuildDestroyMsg(KVGameObj *object, const KVGameObjList *list)
{
  if (!object && !list)
    return nullptr;
  KVGameObjMsg *msg = new KVGameObjDestroyMsg;
  FillObjectOrList(msg, object, list);
  return msg;
}

KVMsg *MsgBuilder::BuildSelectMsg(const KVGameObjList *list)
{
  // Only a null list is refused. An empty one still makes a message.
  if (!list)
    return nullptr;
  KVGameObjMsg *msg = new KVGameObjSelectMsg;
  msg->CopyObjects(list);
  return msg;
}

KVMsg *MsgBuilder::BuildUnselectMsg(const KVGameObjList *list)
{
  if (!list)
    return nullptr;
  KVGameObjMsg *msg = new KVGameObjUnselectMsg;
  msg->CopyObjects(list);
  return msg;
}

// The first parameter goes to position 1 and the second to position 0. A script's first argument
// thus ends up second in the message, and handlers that read by position depend on that.
KVMsg *MsgBuilder::BuildEmployMsg(KVGameObj *a, KVGameObj *b)
{
  if (!a || !b)
    return nullptr;
  KVGameObjMsg *msg = new KVGameObjEmployMsg;
  msg->AddObjectAt(a, 1);
  msg->AddObjectAt(b, 0);
  return msg;
}

KVMsg *MsgBuilder::BuildQuitMsg(KVGameObj *a, KVGameObj *b)
{
  if (!a || !b)
    return nullptr;
  KVGameObjMsg *msg = new KVGameObjQuitMsg;
  msg->AddObjectAt(a, 1);
  msg->AddObjectAt(b, 0);
  return msg;
}

// Takes plain ids and looks none of them up, so a message is built even for an id that matches no
// object. Whoever handles it has to resolve them.
KVMsg *MsgBuilder::BuildMoveMsg(U32 a, U32 b, bool flag)
{
  KVGameObjMoveMsg *msg = new KVGameObjMoveMsg;
  msg->AddObjectIdAt(a, 0);
  msg->AddObjectIdAt(b, 1);
  msg->SetFlag(flag);
  return msg;
}

KVMsg *MsgBuilder::BuildReformMsg(U32 a, U32 b)
{
  KVGameObjMsg *msg = new KVGameObjReformMsg;
  msg->AddObjectIdAt(a, 0);
  msg->AddObjectIdAt(b, 1);
  return msg;
}

KVMsg *MsgBuilder::BuildRemoveCurseMsg(U32 a, U32 b)
{
  KVGameObjMsg *msg = new KVGameObjRemoveCurseMsg;
  msg->AddObjectIdAt(a, 0);
  msg->AddObjectIdAt(b, 1);
  return msg;
}

// The new team isn't a parameter and comes with the object, so the object must already have
// changed teams, while the old team has to be remembered by the caller.
KVMsg *MsgBuilder::BuildTeamChangeMsg(KVGameObj *object, S32 oldTeam)
{
  if (!object)
    return nullptr;
  KVGameObjTeamChangeMsg *msg = new KVGameObjTeamChangeMsg;
  msg->SetOldTeam(oldTeam);
  msg->SetObjectAndNewTeam(object);
  return msg;
}

// Both ids are checked before anything is created: the first must have a prop component, the
// second must be a game object or a list of them. The prop then takes position 0 and the actors
// follow.
KVMsg *MsgBuilder::BuildPropActionMsg(bool pickUp, U32 prop, U32 actors)
{
  if (!hasProp(prop) || !objectOrList(actors))
    return nullptr;
  KVGameObjMsg *msg = new KVGameObjPropActionMsg(pickUp);
  fillActors(msg, prop, actors);
  return msg;
}

KVMsg *MsgBuilder::BuildRepairMsg(U32 repaired, U32 repairers)
{
  // The repaired side must be a single object; only the repairers may be a list.
  if (!ObjectMan::IsGameObject(repaired) || !objectOrList(repairers))
    return nullptr;
  KVGameObjMsg *msg = new KVGameObjRepairMsg;
  fillActors(msg, repaired, repairers);
  return msg;
}

KVMsg *MsgBuilder::BuildUpgradeMsg(U32 id)
{
  KVGameObjMsg *msg = new KVGameObjUpgradeMsg;
  msg->AddObjectIdAt(id, 0);
  return msg;
}

KVMsg *MsgBuilder::BuildSkilledMsg(KVGameObj *object)
{
  KVGameObjMsg *msg = new KVGameObjSkilledMsg;
  msg->AddObjectAt(object, 0);
  return msg;
}

KVMsg *MsgBuilder::BuildXpLevelUpMsg(KVGameObj *object, U32 newLevel, U32 oldLevel)
{
  KVGameXpLevelUpMsg *msg = new KVGameXpLevelUpMsg;
  msg->AddObjectAt(object, 0);
  msg->SetNewLevel(newLevel);
  msg->SetOldLevel(oldLevel);
  return msg;
}

KVMsg *MsgBuilder::BuildTaskActiveMsg(const char *taskName, bool active)
{
  // An empty name is refused like a null one, so a script passing "" gets no message.
  if (!taskName || !taskName[0])
    return nullptr;
  KVTaskActiveMsg *msg = new KVTaskActiveMsg;
  msg->SetTaskName(taskName);
  msg->SetActive(active);
  return msg;
}

namespace {
// One pointer for all builders, null until SetTaskDlgMaker is called.
MsgBuilder::TaskDlgMaker gTaskDlgMaker = nullptr;
}

void MsgBuilder::SetTaskDlgMaker(TaskDlgMaker maker) { gTaskDlgMaker = maker; }

// Until a maker is registered, or after null is registered, this returns null and callers see it
// as a message that could not be built.
KVMsg *MsgBuilder::BuildTaskDlgMsg(U32 dataId, U32 objectId)
{
  return gTaskDlgMaker ? gTaskDlgMaker(dataId, objectId) : nullptr;
}

KVMsg *MsgBuilder::BuildDialogDoneMsg(U32 id, S32 result)
{
  KVDialogDoneMsg *msg = new KVDialogDoneMsg;
  msg->AddObjectIdAt(id, 0);
  msg->SetResult(result);
  return msg;
}

KVMsg *MsgBuilder::BuildXpBuyMsg(const char *name)
{
  if (!name || !name[0])
    return nullptr;
  KVXpBuyMsg *msg = new KVXpBuyMsg;
  msg->SetName(name);
  return msg;
}

KVMsg *MsgBuilder::BuildToolUseMsg(U32 toolId, U32 a, U32 b)
{
  KVToolUseMsg *msg = new KVToolUseMsg;
  msg->SetToolId(toolId);
  msg->SetObjectOne(a);
  msg->SetObjectTwo(b);
  return msg;
}

KVMsg *MsgBuilder::BuildToolPurchaseMsg(U32 toolId)
{
  KVToolPurchaseMsg *msg = new KVToolPurchaseMsg;
  msg->SetToolId(toolId);
  return msg;
}

// Unlike the task and purchase builders, this accepts a null or empty name; the message then goes
// out with an empty one.
KVMsg *MsgBuilder::BuildTimerFireMsg(const char *timerName)
{
  KVTimerFireMsg *msg = new KVTimerFireMsg;
  msg->SetTimerName(timerName);
  return msg;
}

KVMsg *MsgBuilder::BuildTrainStopMsg(bool registered, const char *name, const char *texture, const char *trail,
                                     KVGameObj *object, F32 x, F32 y)
{
  KVTrainMsg *msg = new KVTrainStopMsg;
  msg->SetInfo(registered, name, texture, trail);
  msg->SetPlace(object, x, y);
  return msg;
}

KVMsg *MsgBuilder::BuildTrainWatchMsg(bool registered, const char *name, const char *texture, const char *trail,
                                      KVGameObj *object, F32 x, F32 y)
{
  KVTrainMsg *msg = new KVTrainWatchMsg;
  msg->SetInfo(registered, name, texture, trail);
  msg->SetPlace(object, x, y);
  return msg;
}

// The zones are added whether an object or a list is the target. A count of 0 is allowed here and
// gives a message without zones, though ReadZone asks for at least one.
KVMsg *MsgBuilder::BuildZoneMsg(S32 count, const char **zones, KVGameObj *object, const KVGameObjList *list)
{
  if (!object && !list)
    return nullptr;
  KVGameObjZoneMsg *msg = new KVGameObjZoneMsg;
  for (S32 i = 0; i < count; ++i)
    msg->AddZone(zones[i]);
  FillObjectOrList(msg, object, list);
  return msg;
}

KVMsg *MsgBuilder::BuildRequestCmdMsg(U32 commandId, KVGameObj *targetObject, const Point3F *targetPoint,
                                      const KVGameObjList *list, bool response, NetConnection *connection)
{
  KVRequestCmdMsg *msg = new KVRequestCmdMsg;
  msg->SetCommandId(commandId);
  // An object wins over a point. With neither, SetLocationTarget receives null and the request has
  // no target. The data block kind isn't set here and stays 0.
  if (targetObject)
    msg->SetObjectTarget(targetObject);
  else
    msg->SetLocationTarget(targetPoint);
  msg->CopyObjects(list);
  msg->SetResponse(response);
  msg->SetConnection(connection);
  return msg;
}

// ---- script arguments: one reader per row of msgTypeList.h ----------------------------------

namespace {

// The type is passed along so that one reader can serve two related message types and choose
// between their Build methods.
typedef KVMsg *(*Reader)(MsgBuilder &builder, S32 type, S32 argc, const char **argv);

// Stands in the table for types that can't be built from script arguments, so every row has a
// callable entry.
KVMsg *ReadNone(MsgBuilder &, S32, S32, const char **) { return nullptr; }

KVMsg *ReadSelection(MsgBuilder &builder, S32 type, S32 argc, const char **argv)
{
  if (argc != 1)
    return nullptr;
  // Any type other than select becomes an unselect, so only these two types may use this reader.
  // ReadJob, ReadReform and ReadTrain choose in the same way.
  return type == MSG_KVGOBJSELECT ? builder.BuildSelectMsg(listById(argv[0]))
                                  : builder.BuildUnselectMsg(listById(argv[0]));
}

KVMsg *ReadCreate(MsgBuilder &builder, S32, S32 argc, const char **argv)
{
  if (argc != 1)
    return nullptr;
  // One id may name an object or a list. The object lookup comes first, and if both fail
  // BuildCreateMsg gets two nulls and returns null.
  if (KVGameObj *object = objectById(argv[0]))
    return builder.BuildCreateMsg(object, nullptr);
  return builder.BuildCreateMsg(nullptr, listById(argv[0]));
}

KVMsg *ReadZone(MsgBuilder &builder, S32, S32 argc, const char **argv)
{
  if (argc < 2)
    return nullptr;
  KVGameObj *object = objectById(argv[0]);
  // The first argument is the target and the rest are zones: with argc 3, two zones are passed
  // starting at argv + 1. The list is looked up only if no object was found.
  return builder.BuildZoneMsg(argc - 1, argv + 1, object, object ? nullptr : listById(argv[0]));
}

KVMsg *ReadJob(MsgBuilder &builder, S32 type, S32 argc, const char **argv)
{
  if (argc != 2)
    return nullptr;
  KVGameObj *a = objectById(argv[0]);
  KVGameObj *b = objectById(argv[1]);
  return type == MSG_KVGOBJEMPLOY ? builder.BuildEmployMsg(a, b) : builder.BuildQuitMsg(a, b);
}

KVMsg *ReadMove(MsgBuilder &builder, S32, S32 argc, const char **argv)
{
  if (argc != 2 && argc != 3)
    return nullptr;
  // The flag is optional and false by default. Testing argc first keeps argv[2] from being read
  // when it isn't there.
  return builder.BuildMoveMsg(number(argv[0]), number(argv[1]), argc == 3 && dAtob(argv[2]));
}

KVMsg *ReadDestroy(MsgBuilder &builder, S32, S32 argc, const char **argv)
{
  if (argc != 1)
    return nullptr;
  // Sim::findObject takes a name as well as an id. The result is tried as both an object and a
  // list, and if it is neither, both casts give null and nothing is built.
  SimObject *found = Sim::findObject(argv[0]);
  return builder.BuildDestroyMsg(dynamic_cast<KVGameObj *>(found), dynamic_cast<KVGameObjList *>(found));
}

KVMsg *ReadPropAction(MsgBuilder &builder, S32 type, S32 argc, const char **argv)
{
  if (argc != 2)
    return nullptr;
  return builder.BuildPropActionMsg(type == MSG_KVGOBJPICKUP, number(argv[0]), number(argv[1]));
}

KVMsg *ReadRepair(MsgBuilder &builder, S32, S32 argc, const char **argv)
{
  return argc == 2 ? builder.BuildRepairMsg(number(argv[0]), number(argv[1])) : nullptr;
}

KVMsg *ReadReform(MsgBuilder &builder, S32 type, S32 argc, const char **argv)
{
  if (argc != 2)
    return nullptr;
  return type == MSG_KVGOBJREFORM ? builder.BuildReformMsg(number(argv[0]), number(argv[1]))
                                  : builder.BuildRemoveCurseMsg(number(argv[0]), number(argv[1]));
}

// The object (after its change) and its old team.
KVMsg *ReadTeamChange(MsgBuilder &builder, S32, S32 argc, const char **argv)
{
  return argc == 2 ? builder.BuildTeamChangeMsg(objectById(argv[0]), dAtoi(argv[1])) : nullptr;
}

KVMsg *ReadUpgrade(MsgBuilder &builder, S32, S32 argc, const char **argv)
{
  return argc == 1 ? builder.BuildUpgradeMsg(number(argv[0])) : nullptr;
}

KVMsg *ReadSkilled(MsgBuilder &builder, S32, S32 argc, const char **argv)
{
  return argc == 1 ? builder.BuildSkilledMsg(objectById(argv[0])) : nullptr;
}

KVMsg *ReadLevelUp(MsgBuilder &builder, S32, S32 argc, const char **argv)
{
  return argc == 3 ? builder.BuildXpLevelUpMsg(objectById(argv[0]), number(argv[1]), number(argv[2])) : nullptr;
}

KVMsg *ReadTaskActive(MsgBuilder &builder, S32, S32 argc, const char **argv)
{
  return argc == 2 ? builder.BuildTaskActiveMsg(argv[0], dAtob(argv[1])) : nullptr;
}

KVMsg *ReadTaskDialog(MsgBuilder &builder, S32, S32 argc, const char **argv)
{
  return argc == 2 ? builder.BuildTaskDlgMsg(number(argv[0]), number(argv[1])) : nullptr;
}

KVMsg *ReadDialogDone(MsgBuilder &builder, S32, S32 argc, const char **argv)
{
  return argc == 2 ? builder.BuildDialogDoneMsg(number(argv[0]), dAtoi(argv[1])) : nullptr;
}

// The arguments are command id, target, list, response flag and connection. The list and the
// connection must both exist, which also keeps a null list away from CopyObjects.
KVMsg *ReadCommandRequest(MsgBuilder &builder, S32, S32 argc, const char **argv)
{
  if (argc != 5)
    return nullptr;
  KVGameObjList *list = dynamic_cast<KVGameObjList *>(Sim::findObject(argv[2]));
  NetConnection *connection = dynamic_cast<NetConnection *>(Sim::findObject(argv[4]));
  if (!list || !connection)
    return nullptr;
  KVGameObj *target = dynamic_cast<KVGameObj *>(Sim::findObject(argv[1]));
  Point3F point(0.0f, 0.0f, 0.0f);
  // Text that names no game object is read as coordinates, so "10 20 0" becomes that point.
  // Components that can't be parsed keep their starting 0.
  if (!target)
    dSscanf(argv[1], "%f %f %f", &point.x, &point.y, &point.z);
  return builder.BuildRequestCmdMsg(number(argv[0]), target, target ? nullptr : &point, list, dAtob(argv[3]),
                                    connection);
}

KVMsg *ReadXpBuy(MsgBuilder &builder, S32, S32 argc, const char **argv)
{
  return argc == 1 ? builder.BuildXpBuyMsg(argv[0]) : nullptr;
}

KVMsg *ReadToolUse(MsgBuilder &builder, S32, S32 argc, const char **argv)
{
  if (argc != 2 && argc != 3)
    return nullptr;
  // Without a third argument object two is 0.
  return builder.BuildToolUseMsg(number(argv[0]), number(argv[1]), argc == 3 ? number(argv[2]) : 0);
}

KVMsg *ReadToolPurchase(MsgBuilder &builder, S32, S32 argc, const char **argv)
{
  return argc == 1 ? builder.BuildToolPurchaseMsg(number(argv[0])) : nullptr;
}

KVMsg *ReadTimerFire(MsgBuilder &builder, S32, S32 argc, const char **argv)
{
  return argc == 1 ? builder.BuildTimerFireMsg(argv[0]) : nullptr;
}

KVMsg *ReadTrain(MsgBuilder &builder, S32 type, S32 argc, const char **argv)
{
  if (argc != 7)
    return nullptr;
  KVGameObj *object = objectById(argv[4]);
  const F32 x = dAtof(argv[5]);
  const F32 y = dAtof(argv[6]);
  return type == MSG_TRAINSTOP ? builder.BuildTrainStopMsg(dAtob(argv[0]), argv[1], argv[2], argv[3], object, x, y)
                               : builder.BuildTrainWatchMsg(dAtob(argv[0]), argv[1], argv[2], argv[3], object, x, y);
}

// Indexed directly by message type, so the rows of KVG_MESSAGE_TYPES must stand in the order of
// the type values. The macro joins names: a row whose reader is Zone yields ReadZone, and a new
// reader name needs a matching function above.
const Reader kReaders[] = {
#define KVG_MESSAGE_READER(name, reader) Read##reader,
    KVG_MESSAGE_TYPES(KVG_MESSAGE_READER)
#undef KVG_MESSAGE_READER
};

} // namespace

// The type comes from script text and may be any number; both bounds are tested before it indexes
// the table, so -1 or MSG_COUNT gives null.
KVMsg *MsgBuilder::BuildFromArgs(S32 type, S32 argc, const char **argv)
{
  return type >= 0 && type < MSG_COUNT ? kReaders[type](*this, type, argc, argv) : nullptr;
}

// ---- script methods and functions -----------------------------------------------------------

namespace {
// argv[0] and argv[1] are the method name and the MsgSender object, argv[2] the type and argv[3]
// the route. The message's own arguments start at argv[4], so argc 6 leaves two of them. A missing
// builder or a failed build ends the call without any report to the script.
void buildAndDeliver(S32 argc, const char **argv, bool send)
{
  KVMsgRouter *router = KVMsgRouter::GetSingleton();
  MsgBuilder *builder = router->GetBuilder();
  if (!builder)
    return;
  const S32 type = dAtoi(argv[2]);
  const S32 route = dAtoi(argv[3]);
  KVMsg *msg = builder->BuildFromArgs(type, argc - 4, argv + 4);
  if (!msg)
    return;
  if (send)
    router->SendMsg(msg, route);
  else
    router->PostMsg(msg, route);
}
} // namespace

// The limits count the method name and the object, so a call carries the type, the route and up to
// five message arguments.
ConsoleMethod(MsgSender, postMsg, void, 4, 9, "") { buildAndDeliver(argc, argv, false); }

ConsoleMethod(MsgSender, sendMsg, void, 4, 9, "") { buildAndDeliver(argc, argv, true); }

// (connection, type, up to five arguments): a server-to-client message for
// that client of this side alone, posted.
ConsoleMethod(MsgSender, postMsgTo, bool, 4, 10, "")
{
  NetConnection *connection = dynamic_cast<NetConnection *>(Sim::findObject(argv[2]));
  // A connection to a server is the client end of a link and has no client behind it, so it is
  // refused along with ids that are no connection at all.
  if (!connection || connection->isConnectionToServer()) {
    Con::errorf("MsgSender::postMsgTo: %s is no connection of a client of this side", argv[2]);
    return false;
  }
  KVMsgRouter *router = KVMsgRouter::GetSingleton();
  MsgBuilder *builder = router->GetBuilder();
  KVMsg *msg = builder ? builder->BuildFromArgs(dAtoi(argv[3]), argc - 4, argv + 4) : nullptr;
  // A message that can't be built gives false without logging; only the wrong connection and a
  // refusal by the router are reported as errors.
  if (!msg)
    return false;
  // The router decides whether this type may go to a client. On refusal the script gets false and
  // an error naming the type.
  if (router->PostMsgTo(msg, connection))
    return true;
  Con::errorf("MsgSender::postMsgTo: message type %s does not go to a client", argv[3]);
  return false;
}

// Works on the same singleton that postMsg, sendMsg and postMsgTo use. While that router has no
// builder, those calls create and deliver nothing.
ConsoleFunction(kvgBuildMessageRouter, void, 1, 1, "") { KVMsgRouter::GetSingleton()->Init(); }

ConsoleFunction(kvgShutdownMessageRouter, void, 1, 1, "") { KVMsgRouter::GetSingleton()->Shutdown(); }

} // namespace KVG
