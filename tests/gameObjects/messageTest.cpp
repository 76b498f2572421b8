// Every message class across a real connection pair, in process and over
// UDP loopback: its fields, its bit count and its script text; then the
// faults of the wire form and of the senders' checks.
#include <functional>
#include <memory>

#include "core/bitStream.h"
#include "game/Message/kvGameObjMsgs.h"
#include "game/Message/kvMsgTypes.h"
#include "game/Message/msgBuilder.h"
#include "game/Task/kvTaskDlgMsg.h"
#include "game/Task/taskDlgData.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/charStream.h"
#include "objTestEnv.h"
#include "support/consoleRecorder.h"

using namespace KVG;

namespace {

// Bits of a string in the stream's coded form.
S32 stringBits(const char *text)
{
  // The coded length depends on the characters, so it is measured with the real stream and not
  // worked out by hand. The limit of 255 is part of the measurement.
  U8 buffer[1024];
  BitStream stream(buffer, sizeof(buffer));
  stream.writeString(text, 255);
  return stream.getBitPosition();
}

// The tolerance of 0.01 has to match the one the command request packs its point with, or the
// expected bit counts of the rows with a point no longer hold.
S32 pointBits(const Point3F &point)
{
  U8 buffer[256];
  BitStream stream(buffer, sizeof(buffer));
  stream.writeCompressedPoint(point, 0.01f);
  return stream.getBitPosition();
}

// Returns the text as a std::string, which is its own copy, because the stream's buffer ends with
// this function.
std::string args(KVMsg *msg)
{
  CharStream stream(1024);
  msg->WriteArgs(stream);
  return stream.GetBuffer();
}

// The cast is unchecked, so pass only messages derived from KVGameObjMsg. The text is the id of
// the list object itself, not of its members, with the trailing space that WriteArgs leaves.
std::string listArg(KVMsg *msg)
{
  return std::to_string(static_cast<KVGameObjMsg *>(msg)->GetObjectList()->getId()) + " ";
}

// Keeps the list's order, which the callers compare: the employ row, for one, expects its two
// objects swapped. The same unchecked cast as in listArg applies.
std::vector<U32> ids(KVMsg *msg)
{
  std::vector<U32> out;
  KVGameObjList *list = static_cast<KVGameObjMsg *>(msg)->GetObjectList();
  for (U32 i = 0; i < list->GetSize(); ++i) {
    U32 id = 0;
    list->GetId(i, id);
    out.push_back(id);
  }
  return out;
}

} // namespace

// Each test runs twice: with the parameter false over an in-process pair, with true over UDP
// loopback.
class MessagePairTest : public PairTest, public ::testing::WithParamInterface<bool> {
protected:
  // The order matters: the router is started and the objects exist before the connection is made,
  // the server's end then gets the team that owns the objects, and only when all three have ghosts
  // are the ids read.
  void SetUp() override
  {
    PairTest::SetUp();
    mRouter->Init();
    for (S32 i = 0; i < 3; ++i)
      mServerObjects[i] = makeObject(OST_PLAYER);
    if (GetParam())
      connectUdp();
    else
      connectLocal();
    SetConnectionTeam(mServer, OST_PLAYER);
    // Ghosts arrive some pumps after the connection. Without this wait ghostOf could still give
    // null and the loop below would call getId on it.
    ASSERT_TRUE(pumpUntil([&] {
      for (TestObj *object : mServerObjects)
        if (!ghostOf(object))
          return false;
      return true;
    }));
    for (S32 i = 0; i < 3; ++i) {
      // The same index means the same object on both sides: s[i] is the server's id and c[i] the
      // id of its ghost on the client. A row sends one and expects the other.
      s[i] = mServerObjects[i]->getId();
      c[i] = ghostOf(mServerObjects[i])->getId();
    }
  }

  void TearDown() override
  {
    // Releases the messages the handler still holds before the base fixture takes its part down.
    mHandler.Clear();
    PairTest::TearDown();
  }

  // Posts the message on one end and pumps until a handler of its type has it.
  KVMsg *carry(KVMsg *msg, bool fromClient, S32 *bits)
  {
    NetConnection *from = fromClient ? static_cast<NetConnection *>(mClient) : mServer;
    // This reference keeps the message alive through the measuring and the posting. It is dropped
    // right after postNetEvent, so from then on the connection alone decides how long the message
    // lives.
    msg->incRef();
    U8 buffer[4096];
    BitStream stream(buffer, sizeof(buffer));
    // This pack only measures. The connection packs the message again when it sends it, so pack
    // must give the same result when called twice. The count covers the message's own bits and no
    // framing of the connection.
    msg->pack(from, &stream);
    *bits = stream.getBitPosition();
    // The handler is registered for this one type. Calling carry again with the same type is
    // harmless, since a second registration of a handler adds nothing.
    mRouter->RegisterHandler(&mHandler, msg->GetType());
    // Empties the handler so that front() below is the new message. A pointer returned by an
    // earlier carry must not be used after this.
    mHandler.Clear();
    from->postNetEvent(msg);
    msg->decRef();
    // ProcessQueue moves what the router queued into handled. A connection error ends the wait
    // too, so a message that breaks the connection gives null at once instead of running into the
    // time limit.
    if (!pumpUntil([&] {
          mHandler.ProcessQueue();
          return !mHandler.handled.empty() || !MsgConnection::errors.empty();
        }))
      return nullptr;
    return mHandler.handled.empty() ? nullptr : mHandler.handled.front();
  }

  void pumpAndDispatch()
  {
    pump();
    mRouter->DispatchPostedMsgs();
  }

  TestObj *mServerObjects[3] = {};
  U32 s[3] = {};
  U32 c[3] = {};
  RecordingHandler mHandler;
  MsgBuilder mBuilder;
};

TEST_P(MessagePairTest, EveryClassRoundTripsWithItsFieldsBitsAndText)
{
  // The list's wire size is a one-bit header, a 32-bit count and 32 bits for each index: 97 bits
  // for two objects, 65 for one.
  const S32 list2 = 1 + 32 + 64; // header, count, two indices
  const S32 list1 = 1 + 32 + 32;
  // A single object reference is one bit and, if the object is there, a 32-bit index: 33 bits. An
  // absent one costs the bit alone, as in the train watch row.
  const S32 ref = 1 + 32;
  auto obj = [&](U32 id) { return ObjectMan::LookupKVGameObj(id); };
  // The rows pass listOf(...).get(), and that temporary list ends with the full expression. The
  // builder must therefore take what it needs from the list before it returns.
  auto listOf = [&](std::initializer_list<U32> members) {
    auto list = std::make_shared<KVGameObjList>();
    for (U32 id : members)
      list->AddObject(id);
    return list;
  };
  const Point3F point(10.0f, 20.0f, 0.0f);
  // Dialog data: two pages, one cost; the costs travel only for acceptDlg 1.
  auto dialogData = [](S32 acceptDlg) {
    auto *data = new KVTaskDlgData;
    data->mTaskNameKey = 11;
    data->mOkayKey = 12;
    data->mAcceptKey = 13;
    data->mCancelKey = 14;
    data->mDialogs = std::make_unique<std::vector<U32>>(std::vector<U32>{7, 8});
    data->mCosts = std::make_unique<std::vector<std::pair<S32, S32>>>(std::vector<std::pair<S32, S32>>{{3, 40}});
    data->mOnClickDlg = true;
    data->mAcceptDlg = acceptDlg;
    data->mDlgDataId = 9;
    data->mAlertType = 2;
    // Registration gives the data its id, and BuildTaskDlgMsg takes the dialog by that id, not by
    // pointer.
    EXPECT_TRUE(data->registerObject());
    return data;
  };
  KVTaskDlgData *payingDialog = dialogData(1);
  KVTaskDlgData *freeDialog = dialogData(2);
  // A joined player's: the portrait's kind and the object's label as text.
  KVTaskDlgData *joinedDialog = dialogData(2);
  joinedDialog->mPortraitKind = StringTable->insert("FarmData");
  joinedDialog->mObjectLabel = StringTable->insert("TownHall");
  // The part common to all three dialog rows, 358 bits. The four text keys make 4 * 32 of it and
  // the two pages 2 * (1 + 32). The paying row adds 32 + 65 = 97 bits more than the free one, for
  // its one cost pair.
  const S32 dialogBits = list1 + 32 + 1 + 4 * 32 + 32 + 2 * (1 + 32) + 1 + 32 + 1;
  auto checkDialog = [&](KVMsg *m, bool costs) {
    auto *d = static_cast<KVTaskDlgMsg *>(m);
    // The target travels in two ways: once as the plain server id checked here, and once in the
    // object list, which is translated to the ghost checked below.
    EXPECT_EQ(d->GetTargetId(), s[0]) << "the server's id travels as it is";
    // A failed ASSERT in this lambda leaves only the lambda. The test goes on with the next
    // statement of the row loop.
    ASSERT_TRUE(d->GetTargetObject());
    EXPECT_EQ(d->GetTargetObject()->getId(), c[0]);
    KVTaskDlgData *data = d->GetDialogData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->isProperlyAdded());
    EXPECT_EQ(data->mTaskNameKey, 11u);
    EXPECT_EQ(data->mCancelKey, 14u);
    ASSERT_TRUE(data->mDialogs);
    EXPECT_EQ(*data->mDialogs, (std::vector<U32>{7, 8}));
    EXPECT_TRUE(data->mOnClickDlg);
    EXPECT_EQ(data->mDlgDataId, 9);
    EXPECT_EQ(data->mAlertType, 2);
    // Checks both directions: costs must be there for the paying dialog and must be null, not an
    // empty vector, for the others.
    EXPECT_EQ(data->mCosts != nullptr, costs);
    if (costs && data->mCosts) {
      EXPECT_EQ(*data->mCosts, (std::vector<std::pair<S32, S32>>{{3, 40}}));
    }
  };

  // One message class per row. The message is built only when its row runs, and text is a function
  // of the arrived message because some of the text, such as the list's id, exists only after
  // arrival.
  struct Row {
    const char *what;
    S32 type;
    bool fromClient;
    std::function<KVMsg *()> make;
    S32 bits;
    std::function<void(KVMsg *)> check;
    std::function<std::string(KVMsg *)> text;
  };
  const std::vector<Row> rows = {
      {"combat start", 0, false,
       [&] {
         auto *m = new CombatStartMsg;
         m->SetAttacker(s[0]);
         m->SetDefender(s[1]);
         return m;
       },
       1 + 2 * ref,
       [&](KVMsg *m) {
         // The message was filled with server ids and reads back as ghost ids: pack and unpack
         // translate between the two sides.
         EXPECT_EQ(static_cast<CombatStartMsg *>(m)->GetAttacker(), c[0]);
         EXPECT_EQ(static_cast<CombatStartMsg *>(m)->GetDefender(), c[1]);
       },
       [](KVMsg *) { return std::string(); }},
      {"combat end", 1, false,
       [&] {
         auto *m = new CombatEndMsg;
         m->SetObjectId(s[2]);
         m->SetFlag(true);
         return m;
       },
       1 + ref + 1,
       [&](KVMsg *m) {
         EXPECT_EQ(static_cast<CombatEndMsg *>(m)->GetObjectId(), c[2]);
         EXPECT_TRUE(static_cast<CombatEndMsg *>(m)->GetFlag());
       },
       [](KVMsg *) { return std::string(); }},
      {"select", 3, true, [&] { return mBuilder.BuildSelectMsg(listOf({c[0], c[1]}).get()); }, list2,
       [&](KVMsg *m) { EXPECT_EQ(ids(m), (std::vector<U32>{s[0], s[1]})); }, listArg},
      {"unselect", 4, true, [&] { return mBuilder.BuildUnselectMsg(listOf({c[1]}).get()); }, list1,
       [&](KVMsg *m) { EXPECT_EQ(ids(m), (std::vector<U32>{s[1]})); }, listArg},
      {"create", 5, true, [&] { return mBuilder.BuildCreateMsg(obj(c[2]), nullptr); }, list1,
       [&](KVMsg *m) { EXPECT_EQ(ids(m), (std::vector<U32>{s[2]})); }, listArg},
      {"zone", 6, true,
       [&] {
         // Each name costs two bits besides its coded string, and the zones as a whole one bit and
         // a 32-bit count behind the object list.
         const char *zones[] = {"north", "lake"};
         return mBuilder.BuildZoneMsg(2, zones, obj(c[0]), nullptr);
       },
       list1 + 1 + 32 + (2 + stringBits("north")) + (2 + stringBits("lake")),
       [&](KVMsg *m) {
         auto *z = static_cast<KVGameObjZoneMsg *>(m);
         // An ASSERT, since the lines below index the vector and would read past its end if a name
         // were lost.
         ASSERT_EQ(z->GetZones().size(), 2u);
         EXPECT_STREQ(z->GetZones()[0].getString(), "north");
         EXPECT_STREQ(z->GetZones()[1].getString(), "lake");
         EXPECT_EQ(ids(m), (std::vector<U32>{s[0]}));
       },
       [](KVMsg *m) { return listArg(m) + "2 north lake "; }},
      {"employ puts the second first", 7, false, [&] { return mBuilder.BuildEmployMsg(obj(s[0]), obj(s[1])); },
       list2, [&](KVMsg *m) { EXPECT_EQ(ids(m), (std::vector<U32>{c[1], c[0]})); }, listArg},
      {"move", 8, false, [&] { return mBuilder.BuildMoveMsg(s[0], s[1], true); }, list2 + 1,
       [&](KVMsg *m) {
         EXPECT_EQ(ids(m), (std::vector<U32>{c[0], c[1]}));
         // The flag is the one bit beyond the two-object list. In the script text it comes as "1"
         // with no space after it, unlike most other arguments.
         EXPECT_TRUE(static_cast<KVGameObjMoveMsg *>(m)->GetFlag());
       },
       [](KVMsg *m) { return listArg(m) + "1"; }},
      {"destroy", 9, false, [&] { return mBuilder.BuildDestroyMsg(nullptr, listOf({s[0], s[1], s[2]}).get()); },
       1 + 32 + 96, [&](KVMsg *m) { EXPECT_EQ(ids(m), (std::vector<U32>{c[0], c[1], c[2]})); }, listArg},
      {"quit", 10, false, [&] { return mBuilder.BuildQuitMsg(obj(s[2]), obj(s[0])); }, list2,
       [&](KVMsg *m) { EXPECT_EQ(ids(m), (std::vector<U32>{c[0], c[2]})); }, listArg},
      {"pick-up keeps its type", 11, false,
       [&] {
         // One class serves two types: true makes type 11 and false type 12. The extra bit in the
         // count of both rows carries the choice, so the receiver's object reports the right type.
         auto *m = new KVGameObjPropActionMsg(true);
         m->AddObjectId(s[0]);
         m->AddObjectId(s[1]);
         return m;
       },
       list2 + 1, [&](KVMsg *m) { EXPECT_EQ(m->GetType(), 11); }, listArg},
      {"quick job", 12, false,
       [&] {
         auto *m = new KVGameObjPropActionMsg(false);
         m->AddObjectId(s[0]);
         return m;
       },
       list1 + 1, [&](KVMsg *m) { EXPECT_EQ(m->GetType(), 12); }, listArg},
      {"repair", 13, false,
       [&] {
         auto *m = new KVGameObjRepairMsg;
         m->AddObjectId(s[1]);
         m->AddObjectId(s[2]);
         return m;
       },
       list2, [&](KVMsg *m) { EXPECT_EQ(ids(m), (std::vector<U32>{c[1], c[2]})); }, listArg},
      {"reform", 14, false, [&] { return mBuilder.BuildReformMsg(s[2], s[1]); }, list2,
       [&](KVMsg *m) { EXPECT_EQ(ids(m), (std::vector<U32>{c[2], c[1]})); }, listArg},
      {"remove curse", 15, false, [&] { return mBuilder.BuildRemoveCurseMsg(s[0], s[2]); }, list2,
       [&](KVMsg *m) { EXPECT_EQ(ids(m), (std::vector<U32>{c[0], c[2]})); }, listArg},
      {"team change carries both teams", 17, false,
       [&] {
         // The builder takes the old team as an argument and reads the new one from the object, so
         // the team is set to 0 just for the build. It is put back before the message is packed,
         // which shows that the message keeps the value from its building.
         mServerObjects[0]->SetTeam(0);
         KVMsg *m = mBuilder.BuildTeamChangeMsg(mServerObjects[0], 2);
         mServerObjects[0]->SetTeam(OST_PLAYER);
         return m;
       },
       list1 + 64,
       [&](KVMsg *m) {
         // Old comes before new in the text, "2 0 ", though the level-up message below writes its
         // new level first, "3 2 ".
         EXPECT_EQ(static_cast<KVGameObjTeamChangeMsg *>(m)->GetOldTeam(), 2);
         EXPECT_EQ(static_cast<KVGameObjTeamChangeMsg *>(m)->GetNewTeam(), 0);
       },
       [](KVMsg *m) { return listArg(m) + "2 0 "; }},
      {"upgrade", 18, false, [&] { return mBuilder.BuildUpgradeMsg(s[1]); }, list1,
       [&](KVMsg *m) { EXPECT_EQ(ids(m), (std::vector<U32>{c[1]})); }, listArg},
      {"skilled", 19, false, [&] { return mBuilder.BuildSkilledMsg(obj(s[2])); }, list1,
       [&](KVMsg *m) { EXPECT_EQ(ids(m), (std::vector<U32>{c[2]})); }, listArg},
      {"level-up carries both levels", 20, false, [&] { return mBuilder.BuildXpLevelUpMsg(obj(s[0]), 3, 2); },
       list1 + 64,
       [&](KVMsg *m) {
         EXPECT_EQ(static_cast<KVGameXpLevelUpMsg *>(m)->GetNewLevel(), 3u);
         EXPECT_EQ(static_cast<KVGameXpLevelUpMsg *>(m)->GetOldLevel(), 2u);
       },
       [](KVMsg *m) { return listArg(m) + "3 2 "; }},
      {"task active", 21, false, [&] { return mBuilder.BuildTaskActiveMsg("BuildFarm", true); },
       1 + 1 + 2 + stringBits("BuildFarm"),
       [&](KVMsg *m) {
         EXPECT_STREQ(static_cast<KVTaskActiveMsg *>(m)->GetTaskName(), "BuildFarm");
         EXPECT_TRUE(static_cast<KVTaskActiveMsg *>(m)->IsActive());
       },
       [](KVMsg *) { return std::string(); }},
      {"task dialog with its costs", 22, false,
       [&] { return mBuilder.BuildTaskDlgMsg(payingDialog->getId(), s[0]); }, dialogBits + 32 + (1 + 64) + 96,
       [&](KVMsg *m) { checkDialog(m, true); }, listArg},
      {"task dialog whose costs stay home", 22, false,
       [&] { return mBuilder.BuildTaskDlgMsg(freeDialog->getId(), s[0]); }, dialogBits + 96,
       [&](KVMsg *m) { checkDialog(m, false); }, listArg},
      {"task dialog with a portrait kind and an object label", 22, false,
       [&] { return mBuilder.BuildTaskDlgMsg(joinedDialog->getId(), s[0]); },
       dialogBits + 96 + 1 + stringBits("FarmData") + stringBits("TownHall"),
       [&](KVMsg *m) {
         // The two strings come on top of the free dialog's bits, so everything checked for that
         // dialog must still hold here.
         checkDialog(m, false);
         KVTaskDlgData *data = static_cast<KVTaskDlgMsg *>(m)->GetDialogData();
         ASSERT_TRUE(data);
         EXPECT_STREQ(data->mPortraitKind, "FarmData");
         EXPECT_STREQ(data->mObjectLabel, "TownHall");
         EXPECT_FALSE(data->mTaskDone) << "no task manager, no task done";
       },
       listArg},
      {"dialog done", 23, true, [&] { return mBuilder.BuildDialogDoneMsg(c[1], -5); }, list1 + 32,
       [&](KVMsg *m) {
         EXPECT_EQ(ids(m), (std::vector<U32>{s[1]}));
         EXPECT_EQ(static_cast<KVDialogDoneMsg *>(m)->GetResult(), -5);
       },
       [](KVMsg *m) { return listArg(m) + "-5"; }},
      {"command request on an object, id 12", 24, true,
       [&] { return mBuilder.BuildRequestCmdMsg(12, obj(c[1]), nullptr, listOf({c[0]}).get(), true, nullptr); },
       list1 + 32 + 2 + ref + 1 + 1,
       [&](KVMsg *m) {
         auto *r = static_cast<KVRequestCmdMsg *>(m);
         // The receiver keeps an id it has no command for. Refusing it is not the job of unpack.
         EXPECT_EQ(r->GetCommandId(), 12u);
         EXPECT_EQ(r->GetTargetKind(), 1);
         EXPECT_EQ(r->GetTargetId(), s[1]);
         EXPECT_TRUE(r->GetResponse());
         // The message remembers the connection it came in on, here the server's end, so whoever
         // handles it can tell which client asked.
         EXPECT_EQ(r->GetConnection(), mServer);
         EXPECT_EQ(ids(m), (std::vector<U32>{s[0]}));
       },
       listArg},
      {"command request on a point", 24, true,
       [&] { return mBuilder.BuildRequestCmdMsg(2, nullptr, &point, listOf({c[0]}).get(), false, nullptr); },
       list1 + 32 + 2 + 1 + pointBits(point) + 1 + 1,
       [&](KVMsg *m) {
         auto *r = static_cast<KVRequestCmdMsg *>(m);
         ASSERT_TRUE(r->GetLocationTarget());
         // The point travels compressed with a tolerance of 0.01, so the coordinates are compared
         // within that and not for equality.
         EXPECT_NEAR(r->GetLocationTarget()->x, 10.0f, 0.01f);
         EXPECT_NEAR(r->GetLocationTarget()->y, 20.0f, 0.01f);
         EXPECT_FALSE(r->GetResponse());
         // No kind was sent: this row's count has no room for one, and the receiver's field reads
         // 0. Compare the next row, whose count has 12 bits more.
         EXPECT_EQ(r->GetKind(), 0u);
       },
       listArg},
      // The kind goes as a data block id, 12 bits for 3 to 4098.
      {"build request with its kind", 24, true,
       [&] {
         KVMsg *m = mBuilder.BuildRequestCmdMsg(CSC_BUILD, nullptr, &point, listOf({c[0]}).get(), true, nullptr);
         // The top of the range: 4098 - 3 = 4095 is the largest value 12 bits can hold, so a field
         // one bit short would fail here.
         static_cast<KVRequestCmdMsg *>(m)->SetKind(4098);
         return m;
       },
       list1 + 32 + 2 + 1 + pointBits(point) + 1 + 1 + 12,
       [&](KVMsg *m) {
         auto *r = static_cast<KVRequestCmdMsg *>(m);
         EXPECT_EQ(r->GetCommandId(), U32(CSC_BUILD));
         EXPECT_EQ(r->GetKind(), 4098u);
         ASSERT_TRUE(r->GetLocationTarget());
         EXPECT_NEAR(r->GetLocationTarget()->x, 10.0f, 0.01f);
       },
       listArg},
      {"command response", 25, false,
       [&] {
         auto *m = new KVCmdResponseMsg;
         m->SetSuccess(true);
         return m;
       },
       2, [&](KVMsg *m) { EXPECT_TRUE(static_cast<KVCmdResponseMsg *>(m)->GetSuccess()); },
       [](KVMsg *) { return std::string(); }},
      {"experience purchase", 26, false, [&] { return mBuilder.BuildXpBuyMsg("Farming"); },
       1 + 1 + stringBits("Farming"),
       [&](KVMsg *m) { EXPECT_STREQ(static_cast<KVXpBuyMsg *>(m)->GetName(), "Farming"); },
       [](KVMsg *) { return std::string("Farming"); }},
      {"tool use", 27, false, [&] { return mBuilder.BuildToolUseMsg(4, s[0], s[1]); }, 1 + 32 + 2 * ref,
       [&](KVMsg *m) {
         // Both ids are translated to ghosts, but the tool number in front of them is not, so the
         // text starts with 4 and goes on with client ids.
         EXPECT_EQ(static_cast<KVToolUseMsg *>(m)->GetObjectOne(), c[0]);
         EXPECT_EQ(static_cast<KVToolUseMsg *>(m)->GetObjectTwo(), c[1]);
       },
       [&](KVMsg *) { return "4 " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " "; }},
      {"tool purchase", 28, false, [&] { return mBuilder.BuildToolPurchaseMsg(5); }, 1 + 32,
       [&](KVMsg *m) { EXPECT_EQ(static_cast<KVToolPurchaseMsg *>(m)->GetToolId(), 5u); },
       [](KVMsg *) { return std::string("5 "); }},
      {"timer fire", 29, false, [&] { return mBuilder.BuildTimerFireMsg("Dawn"); }, 1 + stringBits("Dawn"),
       [&](KVMsg *m) { EXPECT_STREQ(static_cast<KVTimerFireMsg *>(m)->GetTimerName(), "Dawn"); },
       [](KVMsg *) { return std::string("Dawn "); }},
      {"train stop without a texture", 30, false,
       [&] { return mBuilder.BuildTrainStopMsg(true, "Express", nullptr, "trail", obj(s[2]), 1.5f, -2.25f); },
       1 + 1 + (1 + stringBits("Express")) + 1 + (1 + stringBits("trail")) + ref + 64,
       [&](KVMsg *m) {
         // The missing texture costs one bit and leaves an empty argument, hence the two spaces in
         // the text. 1.5 and -2.25 are exact in binary, so the six printed decimals are exact too.
         auto *t = static_cast<KVTrainMsg *>(m);
         EXPECT_TRUE(t->IsRegistered());
         EXPECT_EQ(t->GetTexture(), nullptr);
         ASSERT_TRUE(t->GetObject());
         EXPECT_EQ(t->GetObject()->getId(), c[2]);
       },
       [&](KVMsg *) { return "1 Express  trail " + std::to_string(c[2]) + " 1.500000 -2.250000 "; }},
      {"train watch", 31, false,
       [&] { return mBuilder.BuildTrainWatchMsg(false, "Local", "red", "t", nullptr, 0.0f, 4.0f); },
       1 + 1 + (1 + stringBits("Local")) + (1 + stringBits("red")) + (1 + stringBits("t")) + 1 + 64,
       [&](KVMsg *m) { EXPECT_EQ(static_cast<KVTrainMsg *>(m)->GetObject(), nullptr); },
       [](KVMsg *) { return std::string("0 Local red t 0 0.000000 4.000000 "); }},
  };

  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // Rows run in order against the same objects and connection, so a row that changes an object
    // must put it back, as the team change does.
    KVMsg *sent = row.make();
    ASSERT_TRUE(sent);
    S32 bits = 0;
    KVMsg *arrived = carry(sent, row.fromClient, &bits);
    ASSERT_TRUE(arrived);
    // Even in process the receiver must get an object of its own, built by unpack, and not the
    // sender's pointer.
    EXPECT_NE(arrived, sent);
    EXPECT_EQ(arrived->GetType(), row.type);
    EXPECT_EQ(bits, row.bits);
    row.check(arrived);
    EXPECT_EQ(args(arrived), row.text(arrived));
    EXPECT_TRUE(MsgConnection::errors.empty());
    // carry registers the handler for each row's type. Taking it off again leaves it listening
    // only for the type of the row that is running.
    mRouter->UnregisterHandler(&mHandler, row.type);
  }
  // The dialogs were registered by this test and are looked up by id when a message is built, so
  // they go only after the last row.
  payingDialog->deleteObject();
  freeDialog->deleteObject();
  joinedDialog->deleteObject();
}

// A command id outside the commands arrives as it was sent and keeps the
// connection: the dispatcher refuses it with its answer.
TEST_P(MessagePairTest, ACommandIdOutsideTheCommandsArrivesAndKeepsTheConnection)
{
  // The values lie at both ends and between valid commands. 0xFFFFFFFF shows that the id travels
  // with its full 32 bits and is not cut or clamped.
  for (U32 id : {0u, 12u, 14u, 15u, 18u, 0xFFFFFFFFu}) {
    S32 bits = 0;
    // With null for the object, the point and the list there is nothing for the ownership check to
    // drop, so only the id is under test.
    KVMsg *arrived = carry(mBuilder.BuildRequestCmdMsg(id, nullptr, nullptr, nullptr, false, nullptr), true, &bits);
    ASSERT_TRUE(arrived) << id;
    EXPECT_EQ(static_cast<KVRequestCmdMsg *>(arrived)->GetCommandId(), id);
  }
  EXPECT_TRUE(MsgConnection::errors.empty());
}

// A client with a team names only that team's objects, the in-process one
// too; the in-process client without a team names what it likes.
TEST_P(MessagePairTest, AClientNamesOnlyWhatItsTeamOwns)
{
  // The connection's team is still OST_PLAYER from SetUp, so of the two objects named below only
  // the first may be commanded.
  mServerObjects[1]->SetTeam(OST_BANDIT);
  // Must exist before the message is carried, as the line about the dropped object is written
  // while the server unpacks it.
  ConsoleRecorder lines;
  auto list = std::make_shared<KVGameObjList>();
  list->AddObject(c[0]);
  list->AddObject(c[1]);
  S32 bits = 0;
  KVMsg *arrived = carry(mBuilder.BuildSelectMsg(list.get()), true, &bits);
  ASSERT_TRUE(arrived);
  // The forbidden object is left out and the message still arrives with the rest. The sender is
  // not cut off for it.
  EXPECT_EQ(ids(arrived), (std::vector<U32>{s[0]}));
  EXPECT_TRUE(lines.has("KVGameObjMsg: connection " + std::to_string(mServer->getId()) + " may not command object " +
                        std::to_string(s[1]) + "; dropped"));
  // Without a team the two kinds of connection differ: over UDP the list arrives empty, in process
  // both objects stay, the bandit's included.
  SetConnectionTeam(mServer, OST_NONE);
  arrived = carry(mBuilder.BuildSelectMsg(list.get()), true, &bits);
  ASSERT_TRUE(arrived);
  EXPECT_EQ(ids(arrived), GetParam() ? std::vector<U32>{} : (std::vector<U32>{s[0], s[1]}));
}

INSTANTIATE_TEST_SUITE_P(Connections, MessagePairTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Udp" : "Local"; });

// Unlike the fixture above, this one does not start the router. Each test calls Init itself where
// it needs it, and the last one relies on a router not yet started.
class RouterTest : public PairTest {};

TEST_F(RouterTest, TheNetworkRouteCarriesAPostedMessageToTheOtherSide)
{
  mRouter->Init();
  TestObj *object = makeObject();
  connectLocal();
  // The message names its object by ghost index, so the object must have its ghost before the
  // message goes out.
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(object) != nullptr; }));
  RecordingHandler handler;
  mRouter->RegisterHandler(&handler, 18);
  MsgBuilder builder;
  // PostMsg only queues. Nothing is sent until DispatchPostedMsgs, which is why the handler is
  // still empty right after.
  mRouter->PostMsg(builder.BuildUpgradeMsg(object->getId()), MRT_NETWORK);
  // Routed at the dispatch, on the server's connection to the local client.
  EXPECT_TRUE(handler.handled.empty());
  mRouter->DispatchPostedMsgs();
  ASSERT_TRUE(pumpUntil([&] {
    handler.ProcessQueue();
    return !handler.handled.empty();
  }));
  EXPECT_FALSE(handler.handled[0]->IsImmediate());
  EXPECT_EQ(ids(handler.handled[0]), (std::vector<U32>{ghostOf(object)->getId()}));
  // The handler is a local object and the router outlives it, so it gives up its messages and its
  // registrations before it goes out of scope.
  handler.Clear();
  mRouter->UnregisterHandlerFromAll(&handler);
}

// A message to one client goes on that client's connection and no other's:
// with an in-process client and one over UDP (where the network route has
// no in-process client to reach), each gets what was posted to it, naming
// its own ghost. A connection to a server, a message for the server and a
// connection gone before the dispatch take nothing and keep nothing.
TEST_F(RouterTest, AMessageForOneClientGoesOnItsConnectionAlone)
{
  mRouter->Init();
  TestObj *object = makeObject();
  connectLocal();
  // The fixture has room for one pair, and connectUdp puts its own there. The in-process pair is
  // kept here to stay reachable.
  MsgConnection *localClient = mClient, *localServer = mServer;
  // Does for the first pair what ghostOf does for the current one. A negative index means the
  // object has no ghost on that connection yet.
  auto localGhost = [&]() -> SimObject * {
    const S32 index = localServer->getGhostIndex(object);
    return index < 0 ? nullptr : localClient->resolveGhost(index);
  };
  ASSERT_TRUE(pumpUntil([&] { return localGhost() != nullptr; }));
  // Clears every trace of the first pair, the last server end included, so that what connectUdp
  // leaves behind can only be the second pair.
  mClient = mServer = nullptr;
  MsgConnection::lastServerEnd = nullptr;
  connectUdp();
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(object) != nullptr; }));
  RecordingHandler handler;
  mRouter->RegisterHandler(&handler, 18);
  MsgBuilder builder;
  // Taken before any message is built, and compared at the end, when sent, refused and dropped
  // messages must all be freed.
  const S32 before = KVMsg::GetLiveCount();
  auto arrived = [&](NetConnection *to) {
    handler.Clear();
    EXPECT_TRUE(mRouter->PostMsgTo(builder.BuildUpgradeMsg(object->getId()), to));
    pumpUntil([&] {
      // The in-process pair is no longer in mClient and mServer, so this loop drives it by hand.
      localClient->sendNow();
      localServer->sendNow();
      handler.ProcessQueue();
      return !handler.handled.empty();
    });
    // Goes on pumping after the first arrival to give a stray copy on another connection time to
    // show up.
    for (S32 i = 0; i < 5; ++i)
      pump();
    handler.ProcessQueue();
    // One inner vector per message that arrived. A second copy would make the outer vector longer,
    // and the ids tell which client's ghost was named.
    std::vector<std::vector<U32>> out;
    for (KVMsg *msg : handler.handled)
      out.push_back(ids(msg));
    return out;
  };
  EXPECT_EQ(arrived(mServer), (std::vector<std::vector<U32>>{{ghostOf(object)->getId()}}));
  EXPECT_EQ(arrived(localServer), (std::vector<std::vector<U32>>{{localGhost()->getId()}}));
  handler.Clear();
  localClient->deleteObject();

  // Three refusals: the client's end leads to a server, a command request is meant for the server
  // and cannot go to a client, and null is no connection. Each returns false and, as the count
  // below shows, queues nothing.
  EXPECT_FALSE(mRouter->PostMsgTo(builder.BuildUpgradeMsg(object->getId()), mClient));
  EXPECT_FALSE(mRouter->PostMsgTo(builder.BuildRequestCmdMsg(2, nullptr, nullptr, nullptr, false, nullptr), mServer));
  EXPECT_FALSE(mRouter->PostMsgTo(builder.BuildUpgradeMsg(object->getId()), nullptr));
  EXPECT_EQ(mRouter->GetPostedCount(), 0u);
  {
    ConsoleRecorder lines;
    EXPECT_EQ(evalScript("return MsgSender.postMsgTo(" + std::to_string(mClient->getId()) + ", 18, 1);"), "0");
    EXPECT_TRUE(lines.has("MsgSender::postMsgTo: " + std::to_string(mClient->getId()) +
                          " is no connection of a client of this side"));
    // The accepted case puts one message in the queue, which is still there when its connection is
    // deleted below.
    EXPECT_EQ(evalScript("return MsgSender.postMsgTo(" + std::to_string(mServer->getId()) + ", 18, " +
                         std::to_string(object->getId()) + ");"),
              "1");
  }
  mServer->deleteObject();
  // The fixture must not touch the deleted connection again. The dispatch below then meets a
  // message whose target is gone and has to release it.
  mServer = nullptr;
  mRouter->DispatchPostedMsgs();
  EXPECT_EQ(KVMsg::GetLiveCount(), before);
  mRouter->UnregisterHandlerFromAll(&handler);
}

TEST_F(RouterTest, ARefusingConnectionReleasesNothingTwice)
{
  mRouter->Init();
  connectLocal();
  // With sending of events turned off, postNetEvent refuses the message, and the router must cope
  // with the refusal on both ways, sending at once and posting.
  mServer->setSendingEvents(false);
  const S32 before = KVMsg::GetLiveCount();
  MsgBuilder builder;
  mRouter->SendMsg(builder.BuildToolPurchaseMsg(3), MRT_NETWORK);
  // Equality catches both mistakes: a message never released leaves the count higher, one released
  // twice leaves it lower.
  EXPECT_EQ(KVMsg::GetLiveCount(), before);
  mRouter->PostMsg(builder.BuildToolPurchaseMsg(4), MRT_NETWORK);
  mRouter->DispatchPostedMsgs();
  EXPECT_EQ(KVMsg::GetLiveCount(), before);
}

TEST_F(RouterTest, BadCountsAndIndicesEndTheConnection)
{
  connectLocal();
  // Each case writes by hand the start of a zone message: header flag, object count, indices, then
  // the zone flag and the zone count. The first wrong value is the last one written.
  struct Case {
    const char *what;
    std::function<void(BitStream &)> write;
  } cases[] = {
      {"count beyond the packet", [](BitStream &s) {
         s.writeFlag(false);
         s.write(U32(0xFFFFFFFF));
       }},
      {"ghost index out of range", [](BitStream &s) {
         s.writeFlag(false);
         s.write(U32(1));
         s.write(U32(5000));
       }},
      {"zone count beyond the packet", [](BitStream &s) {
         s.writeFlag(false);
         s.write(U32(0));
         s.writeFlag(true);
         s.write(U32(1000000));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    U8 buffer[256] = {};
    BitStream stream(buffer, sizeof(buffer));
    c.write(stream);
    const S32 written = stream.getBitPosition();
    // Cuts the stream to the bytes really written and reads from the start. The first case has 1 +
    // 32 = 33 bits, so (33 + 7) / 8 = 5 bytes, far too few for the count it claims.
    stream.setBuffer(buffer, (written + 7) / 8);
    clearNetLastError();
    KVGameObjZoneMsg msg;
    // The message lives on the stack, so it holds a reference of its own: its count must not fall
    // to zero, where a release would delete it.
    msg.incRef();
    msg.unpack(mServer, &stream);
    // A bad value is reported through the last net error, which is cleared before and after each
    // case so that one case cannot pass on another's error.
    EXPECT_STREQ(getNetLastError(), "Invalid packet.");
    clearNetLastError();
  }
}

TEST_F(RouterTest, HandlersAndQueuesKeepTheirReferences)
{
  RecordingHandler a, b;
  mRouter->RegisterHandler(&a, 5);
  // Registering the same handler twice for a type counts once: the queue below has one message,
  // not two.
  mRouter->RegisterHandler(&a, 5);
  mRouter->RegisterHandler(&b, 5);
  MsgBuilder builder;
  TestObj *object = makeObject();
  KVMsg *msg = builder.BuildCreateMsg(object, nullptr);
  mRouter->SendMsg(msg, MRT_LOCAL);
  ASSERT_EQ(a.GetQueueLength(), 1u);
  // One reference for each of the two handlers' queues. The router and the sender keep none, so
  // clearing both handlers frees the message.
  EXPECT_EQ(msg->getRefCount(), 2);
  a.ProcessQueue();
  b.ProcessQueue();
  EXPECT_EQ(a.handled.size(), 1u);
  a.Clear();
  b.Clear();
  // To a type without handlers, and on route 2: gone before the call returns.
  mRouter->SendMsg(builder.BuildCreateMsg(object, nullptr), 2);
  mRouter->SendMsg(builder.BuildToolPurchaseMsg(1), MRT_LOCAL);
  EXPECT_EQ(KVMsg::GetLiveCount(), 0);
  // Bad registrations raise the game's errors.
  try {
    // The game throws its exceptions by pointer, so whoever catches one deletes it. ADD_FAILURE is
    // reached only if nothing was thrown.
    mRouter->RegisterHandler(nullptr, 3);
    ADD_FAILURE();
  } catch (Exception *e) {
    EXPECT_EQ(e->GetCode(), 2);
    EXPECT_STREQ(e->GetMessage().CStr(), "Registering message handler is invalid");
    delete e;
  }
  try {
    // 32 is the first type out of range: the train watch row above registers for 31 and is
    // accepted.
    mRouter->RegisterHandler(&a, 32);
    ADD_FAILURE();
  } catch (Exception *e) {
    EXPECT_EQ(e->GetCode(), 1);
    delete e;
  }
  // Posted before the start: routed at the first dispatch after it; a
  // shutdown releases the rest unrouted.
  mRouter->PostMsg(builder.BuildCreateMsg(object, nullptr), MRT_LOCAL);
  // Before Init a dispatch routes nothing and also drops nothing: the same message reaches the
  // handler at the dispatch after Init.
  mRouter->DispatchPostedMsgs();
  EXPECT_EQ(a.GetQueueLength(), 0u);
  mRouter->Init();
  mRouter->DispatchPostedMsgs();
  EXPECT_EQ(a.GetQueueLength(), 1u);
  // This one is still queued when Shutdown comes. Shutdown empties the queue and also removes the
  // registrations, so the router keeps no pointer to the local handler.
  mRouter->PostMsg(builder.BuildCreateMsg(object, nullptr), MRT_LOCAL);
  mRouter->Shutdown();
  EXPECT_EQ(mRouter->GetPostedCount(), 0u);
  EXPECT_FALSE(mRouter->IsRegistered(&a, 5));
}
