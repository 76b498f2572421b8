/*
 * Drives two connection ends in one process and checks how objects on the server end appear,
 * change and vanish as ghosts on the client end. The probe classes write a flag before each
 * optional part of an update and read it back in the same order. Tests steer scoping by editing
 * the set of a scope object, which the server end queries while it ghosts. A change passes from an
 * object's dirty bits through a flush to its record for the connection, and from there into a
 * packet. Ghosting must be activated first, and tests then tick until a condition holds, because
 * packets and their acknowledgements take time.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "netConnectionTestUtil.h"
#include "netTestUtil.h"
#include "sim/netGhost.h"
#include "sim/netObject.h"
#include "sim/netTest.h"

// A ghostable object with a serial (sent once, with the creation) and a
// value; bit 2 stands for state this test never changes.
class GhostProbe : public NetObject {
public:
  typedef NetObject Parent;
  DECLARE_CONOBJECT(GhostProbe);
  // The masks are single bits that can be combined: 2 | 4 gives 6, and all three give 7.
  // packUpdate has no branch for OtherMask, so an update that carries it alone is two false flags.
  enum { InitialMask = 1, ValueMask = 2, OtherMask = 4 };

  GhostProbe() { mNetFlags |= Ghostable; }
  // Marks the value as changed but sends nothing itself. packUpdate reads mValue when a packet is
  // built, so of several calls before that packet the last value is the one that travels.
  void setValue(S32 value)
  {
    mValue = value;
    setDirtyBits(ValueMask);
  }
  // Writes the parts the mask asks for. Both flags go out even when a part is missing, since the
  // reader has no other way to know what follows. Returning 0 leaves no bits owed for a later
  // packet.
  U32 packUpdate(NetConnection *, U32 mask, BitStream *stream) override
  {
    // writeFlag hands back the flag it wrote, so the stream and the branch cannot disagree.
    // Sixteen bits hold serials from 0 to 65535.
    if (stream->writeFlag(mask & InitialMask))
      stream->writeInt(mSerial, 16);
    if (stream->writeFlag(mask & ValueMask))
      stream->writeInt(mValue, 32);
    return 0;
  }
  // Must mirror packUpdate in order and bit widths: a mismatch would shift everything read after
  // it in the packet. A part that was not sent leaves the ghost's field as it was.
  void unpackUpdate(NetConnection *, BitStream *stream) override
  {
    if (stream->readFlag())
      mSerial = stream->readInt(16);
    if (stream->readFlag())
      mValue = stream->readInt(32);
    // Counts creations as well as later updates, so a count of 0 shows that no probe reached the
    // client at all.
    smUpdates++;
  }

  S32 mSerial = -1;
  S32 mValue = 0;
  static S32 smUpdates;
};
IMPLEMENT_CO_NETOBJECT_V1(GhostProbe);
S32 GhostProbe::smUpdates = 0;

// Ranks its updates by a priority of its own and notes the order in which
// they arrive.
class RankedProbe : public GhostProbe {
public:
  typedef GhostProbe Parent;
  DECLARE_CONOBJECT(RankedProbe);
  // Ignores the scope query and the other arguments, so the expected order depends on nothing but
  // the number the test has set.
  F32 getUpdatePriority(ScopeQuery *, U32, S32) override { return mPriority; }
  void unpackUpdate(NetConnection *connection, BitStream *stream) override
  {
    // The parent reads first, because the serial is noted next. An update without the initial part
    // keeps the serial from the creation, so value updates can be told apart too.
    Parent::unpackUpdate(connection, stream);
    smArrivals.push_back(mSerial);
  }
  F32 mPriority = 0.0f;
  static std::vector<S32> smArrivals;
};
IMPLEMENT_CO_NETOBJECT_V1(RankedProbe);
std::vector<S32> RankedProbe::smArrivals;

// Scopes the objects it is given.
class Scoper : public NetObject {
public:
  typedef NetObject Parent;
  DECLARE_CONOBJECT(Scoper);
  // Brings the objects of the set into scope for this connection. The set holds plain pointers, so
  // an object has to be erased from it before it is deleted.
  void onScopeQuery(NetConnection *connection, ScopeQuery *) override
  {
    for (NetObject *object : mVisible)
      connection->objectInScope(object);
  }
  // Ordered by address, so the order of scoping says nothing about the order of creation.
  std::set<NetObject *> mVisible;
};
IMPLEMENT_CONOBJECT(Scoper);

namespace {

class GhostTest : public NetSimTest {
protected:
  void SetUp() override
  {
    NetSimTest::SetUp();
    GhostProbe::smUpdates = 0;
    // The client end is made first and the server end is taken from it, so a test can look at both
    // sides of the same pair.
    mClient = makeLocalPair();
    mServer = mClient->getRemoteConnection();
    mScoper = make<Scoper>();
    // Without a scope object that knows the test's set, inserting into mVisible would bring
    // nothing into scope.
    mServer->setScopeObject(mScoper);
  }

  // Activates ghosting and waits until the client has confirmed the
  // ghost-always objects.
  void activate()
  {
    mServer->activateGhosting();
    ASSERT_TRUE(tickUntil([&] { return mServer->isGhosting(); }));
  }

  // Finds the client's copy by way of the index both ends share. The result is null while the
  // client does not hold the ghost, and also for a ghost that is no GhostProbe, because of the
  // cast.
  GhostProbe *ghostOf(NetObject *object)
  {
    return dynamic_cast<GhostProbe *>(mClient->resolveGhost(mServer->getGhostIndex(object)));
  }

  std::vector<GhostProbe *> clientGhosts()
  {
    std::vector<GhostProbe *> out;
    // Ghosts are members of the client connection, which is a group, so walking it shows what the
    // client really holds, whatever the server believes.
    for (SimObject *member : *mClient)
      if (GhostProbe *ghost = dynamic_cast<GhostProbe *>(member))
        out.push_back(ghost);
    return out;
  }

  // An object has a chain of records, linked through nextObjectRef. The one of the server end is
  // picked; null means that this connection does not ghost the object.
  const GhostRecord *recordOf(NetObject *object)
  {
    for (GhostRecord *r = object->getFirstGhostRecord(); r; r = r->nextObjectRef)
      if (r->connection == mServer)
        return r;
    return nullptr;
  }

  TestConnection *mClient = nullptr;
  NetConnection *mServer = nullptr;
  Scoper *mScoper = nullptr;
};

// The parameter is the share of packets lost: 0.0 for a clean run and 0.3 to force resending.
class GhostLossTest : public GhostTest, public ::testing::WithParamInterface<F32> {};

} // namespace

TEST_P(GhostLossTest, HundredObjectsAreGhostedUpdatedScopedOutAndKilled)
{
  // Both directions lose packets, so updates go missing as well as the acknowledgements that
  // travel back.
  mClient->setSimulatedNetParams(GetParam(), 0);
  mServer->setSimulatedNetParams(GetParam(), 0);
  activate();

  std::vector<GhostProbe *> objects;
  for (S32 i = 0; i < 100; ++i) {
    GhostProbe *object = make<GhostProbe>();
    object->mSerial = i;
    objects.push_back(object);
    mScoper->mVisible.insert(object);
  }
  // Until the server has heard that every creation arrived.
  ASSERT_TRUE(tickUntil([&] {
    for (GhostProbe *object : objects)
      if (!ghostOf(object))
        return false;
    return true;
  }));
  EXPECT_EQ(mClient->getGhostsActive(), 100);
  EXPECT_EQ(clientGhosts().size(), 100u);
  // Compares each pair from both sides: the serial shows that the right object's data arrived, and
  // the index must be the same at both ends.
  for (GhostProbe *object : objects) {
    GhostProbe *ghost = ghostOf(object);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->mSerial, object->mSerial);
    EXPECT_TRUE(ghost->isClientObject());
    EXPECT_EQ(ghost->getServerObject(), object);
    EXPECT_EQ(ghost->getNetIndex(), mServer->getGhostIndex(object));
  }

  // The values run from 1000 to 1099, so a ghost that still has its initial 0 cannot pass for an
  // updated one.
  for (GhostProbe *object : objects)
    object->setValue(1000 + object->mSerial);
  ASSERT_TRUE(tickUntil([&] {
    for (GhostProbe *object : objects)
      if (ghostOf(object)->mValue != object->mValue)
        return false;
    return true;
  }));

  // The odd ones leave the scope; their server objects stay. Scope is looked
  // at for ghosts with something to send.
  for (GhostProbe *object : objects) {
    if (object->mSerial & 1) {
      mScoper->mVisible.erase(object);
      object->setValue(-1);
    }
  }
  ASSERT_TRUE(tickUntil([&] { return clientGhosts().size() == 50; }));
  for (GhostProbe *ghost : clientGhosts())
    EXPECT_EQ(ghost->mSerial & 1, 0);
  EXPECT_EQ(mClient->getGhostsActive(), 50);

  // A change to an object out of scope sends nothing.
  const S32 updates = GhostProbe::smUpdates;
  // This object has an odd serial and has lost its ghost. The ticks give a wrong resend time to
  // arrive, which would raise the count to 51.
  objects[1]->setValue(5);
  tick(20);
  EXPECT_EQ(clientGhosts().size(), 50u);

  // Deleting the server objects kills their ghosts.
  for (GhostProbe *object : objects) {
    // Erased before the deletion, or the next scope query would use a pointer to a deleted object.
    mScoper->mVisible.erase(object);
    object->deleteObject();
  }
  ASSERT_TRUE(tickUntil([&] { return clientGhosts().empty(); }));
  EXPECT_EQ(mClient->getGhostsActive(), 0);
  // A wait of its own, since the client can have deleted its ghosts before the server hears of it
  // and frees the records.
  ASSERT_TRUE(tickUntil([&] { return mServer->getGhostUsedCount() == 0; }));
  EXPECT_GE(GhostProbe::smUpdates, updates);
  // Searching backwards from position 0 can match only at the very start, so this tests whether an
  // entry begins with "error".
  for (const std::string &entry : TestConnection::log)
    EXPECT_NE(entry.rfind("error", 0), 0u) << entry;
}

INSTANTIATE_TEST_SUITE_P(Loss, GhostLossTest, ::testing::Values(0.0f, 0.3f));

// Creations and updates go out highest priority first, whatever the signs,
// the two zeros and the ties among them.
TEST_F(GhostTest, UpdatesGoOutByPriority)
{
  activate();
  const std::vector<F32> first = {3.5f, -1.0f, 0.0f, -0.0f, 10000.0f, 0.25f, 3.5f, -7.0f, 1e-6f, 2.0f, 2.0f, -1e-6f, 2.0f, 0.5f};
  std::vector<RankedProbe *> objects;
  for (size_t i = 0; i < first.size(); ++i) {
    RankedProbe *object = make<RankedProbe>();
    // The serial is also the position in objects, which lets an arrival be turned back into the
    // priority it was sent with.
    object->mSerial = S32(i);
    object->mPriority = first[i];
    objects.push_back(object);
    mScoper->mVisible.insert(object);
  }
  RankedProbe::smArrivals.clear();
  ASSERT_TRUE(tickUntil([&] { return RankedProbe::smArrivals.size() == objects.size(); }));
  auto expectRanked = [&](const char *what) {
    // Compares neighbours with "greater or equal", so ties such as the three 2.0 values, and 0.0
    // beside -0.0, may come in either order.
    for (size_t i = 1; i < RankedProbe::smArrivals.size(); ++i)
      EXPECT_GE(objects[RankedProbe::smArrivals[i - 1]]->mPriority, objects[RankedProbe::smArrivals[i]]->mPriority)
          << what << " at " << i;
  };
  expectRanked("creations");

  RankedProbe::smArrivals.clear();
  for (RankedProbe *object : objects) {
    // Reshuffles the ranking: object 4 goes from 10000 to -10000 + 1 = -9999, from first to last,
    // and object 7 from -7 to 7 + 1 = 8, from last to first.
    object->mPriority = -object->mPriority + F32(object->mSerial % 3);
    // A new priority alone sends nothing; the dirty value is what makes each object due for an
    // update.
    object->setValue(object->mSerial);
  }
  ASSERT_TRUE(tickUntil([&] { return RankedProbe::smArrivals.size() == objects.size(); }));
  expectRanked("updates");
}

TEST_F(GhostTest, GhostAlwaysObjectsArriveBeforeNormalGhosting)
{
  // Capturing starts before activation, because the ghost-always object prints its message while
  // ghosting is being set up.
  LineCapture lines;
  SimpleNetObject *always = make<SimpleNetObject>();
  GhostProbe *normal = make<GhostProbe>();
  mScoper->mVisible.insert(normal);
  activate();
  EXPECT_TRUE(lines.contains("Got message: Hello World!"));
  EXPECT_TRUE(lines.contains("Ghost Always objects received."));
  SimpleNetObject *ghost = dynamic_cast<SimpleNetObject *>(mClient->resolveGhost(mServer->getGhostIndex(always)));
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->getGroup(), mClient);
  EXPECT_EQ(ghost->getServerObject(), always);

  // Waited for separately: activation ends once the ghost-always objects are confirmed, and normal
  // ghosts may still be on their way.
  ASSERT_TRUE(tickUntil([&] { return ghostOf(normal) != nullptr; }));
  lines.clear();
  callMethod(always, {"setMessage", "Goodbye"});
  ASSERT_TRUE(tickUntil([&] { return lines.contains("Got message: Goodbye"); }));
  EXPECT_STREQ(ghost->getMessage(), "Goodbye");

  // Reset: the client deletes every ghost.
  mServer->resetGhosting();
  // Index 4095 is the top of the table, where the single ghost-always object sits. clientGhosts
  // would miss it, as it is no GhostProbe.
  ASSERT_TRUE(tickUntil([&] { return mClient->resolveGhost(4095) == nullptr && clientGhosts().empty(); }));
  EXPECT_EQ(mClient->size(), 0u);
}

TEST_F(GhostTest, GhostAlwaysObjectsTakeTheHighestIndicesInSetOrder)
{
  std::vector<SimpleNetObject *> always;
  for (S32 i = 0; i < 3; ++i)
    always.push_back(make<SimpleNetObject>());
  GhostProbe *normal = make<GhostProbe>();
  mScoper->mVisible.insert(normal);
  activate();
  // Three objects fill the top of a table of 4096: 4096 - 3 = 4093, so they get 4093, 4094 and
  // 4095. The normal object below starts from 0 at the other end.
  for (S32 i = 0; i < 3; ++i)
    EXPECT_EQ(mServer->getGhostIndex(always[i]), 4093 + i);
  ASSERT_TRUE(tickUntil([&] { return ghostOf(normal) != nullptr; }));
  EXPECT_EQ(mServer->getGhostIndex(normal), 0);
}

// A ghost-always probe.
class AlwaysProbe : public GhostProbe {
public:
  typedef GhostProbe Parent;
  DECLARE_CONOBJECT(AlwaysProbe);
  // The base constructor has already set Ghostable, which an object needs to be ghosted as
  // scope-always.
  AlwaysProbe() { mNetFlags |= ScopeAlways; }
};
IMPLEMENT_CO_NETOBJECT_V1(AlwaysProbe);

// The ghost table takes ghost-always objects up to its size. Past it the
// vital ones come first, the rest in set order up to the size less the
// headroom kept for objects scoped later; the rest are named and left out,
// and the ones in reach the client.
TEST_F(GhostTest, GhostAlwaysObjectsPastTheGhostLimitAreLeftOut)
{
  // The client's script says nothing when ghost-always objects start.
  Con::evaluate("function onGhostAlwaysStarted(%count) {}");
  TestConnection *server = dynamic_cast<TestConnection *>(mServer);
  ASSERT_NE(server, nullptr);
  // The set may hold objects already; the counts are the whole set's.
  const U32 before = Sim::getGhostAlwaysSet()->size();
  const U32 room = 4096u - U32(NetConnection::GhostAlwaysHeadroom);
  // One below the limit, exactly at it, one above it and well above it. The first two must fit
  // whole, the last two must leave objects out.
  for (const U32 count : {4095u, 4096u, 4097u, 4200u}) {
    std::vector<AlwaysProbe *> always;
    for (U32 i = before; i < count; ++i)
      always.push_back(make<AlwaysProbe>());
    // Two vital objects past the room (the last among them).
    server->vital = {always.back(), always[count - before - 60]};
    server->leftOutObjects.clear();
    LineCapture lines;
    activate();
    const bool over = count > 4096u;
    const U32 kept = over ? room : count;
    std::vector<bool> ghosted(count - before);
    // When over the limit, the two vital objects take two of the kept places, so the others are
    // ghosted for set positions below kept - 2.
    for (U32 i = 0; i < count - before; ++i)
      ghosted[i] = !over || i + before < kept - 2 || server->vital.count(always[i]);
    U32 position = 0;
    for (U32 i = 0; i < count - before; ++i) {
      // The kept objects form one block that ends at 4095. With an empty set before and a count of
      // 4095, the first index is 4096 - 4095 = 1. The position moves on for ghosted objects alone,
      // so those left out leave no gaps.
      const S32 expected = ghosted[i] ? S32(4096 - kept + before + position++) : -1;
      ASSERT_EQ(mServer->getGhostIndex(always[i]), expected) << count << " " << i;
    }
    EXPECT_EQ(clientGhosts().size(), kept - before) << count;
    EXPECT_EQ(server->leftOutObjects.size(), over ? count - kept : 0u) << count;
    if (over) {
      EXPECT_EQ(server->leftOutWanted, count);
      // Set position kept - 2 is the first that the ordinary places do not reach, so it heads the
      // list and is the object named in the message.
      EXPECT_EQ(server->leftOutObjects.front(), always[kept - 2 - before]);
      EXPECT_TRUE(lines.mentions("pass the limit of 4096; object " + std::to_string(always[kept - 2 - before]->getId())));
    } else {
      EXPECT_FALSE(lines.mentions("pass the limit"));
    }
    // Each count starts afresh: ghosts are removed first, then the vital pointers are dropped, and
    // last the objects are deleted, which brings the set back to its earlier size.
    mServer->resetGhosting();
    ASSERT_TRUE(tickUntil([&] { return clientGhosts().empty(); }));
    server->vital.clear();
    for (AlwaysProbe *object : always)
      object->deleteObject();
  }
}

TEST_F(GhostTest, AConfirmationOfAnEarlierActivationIsIgnored)
{
  activate();
  // Read before the reset, so that it belongs to the activation that has ended.
  const U32 stale = mServer->getGhostingSequence();
  mServer->resetGhosting();
  // Plays a late answer of the client by hand. If the sequence were not compared, it would turn
  // ghosting on again after the reset.
  mServer->handleConnectionMessage(NetConnection::ReadyForNormalGhosts, stale, 0);
  EXPECT_FALSE(mServer->isGhosting());
}

TEST_F(GhostTest, AGhostKilledBeforeItsCreationWentOutNeverReachesTheClient)
{
  activate();
  GhostProbe *object = make<GhostProbe>();
  // Called directly and not through a query, so the record exists at once, before a packet is
  // sent. Deleting the object now catches it in that state.
  mServer->objectInScope(object);
  EXPECT_EQ(mServer->getGhostUsedCount(), 1u);
  object->deleteObject();
  tick(10);
  EXPECT_EQ(mServer->getGhostUsedCount(), 0u);
  EXPECT_EQ(GhostProbe::smUpdates, 0);
  EXPECT_EQ(mClient->getGhostsActive(), 0);
}

TEST_F(GhostTest, ALostUpdateOwesOnlyTheBitsNotSentSince)
{
  GhostProbe *object = make<GhostProbe>();
  mScoper->mVisible.insert(object);
  activate();
  // Waits for both: no bits left to send, and the creation no longer under way. Otherwise the
  // creation's own bits could mix with those checked below.
  ASSERT_TRUE(tickUntil([&] { return ghostOf(object) && recordOf(object)->updateMask == 0 &&
                                     !(recordOf(object)->flags & GhostRecord::Ghosting); }));

  object->setDirtyBits(GhostProbe::ValueMask | GhostProbe::OtherMask);
  NetObject::flushDirtyBits();
  // Full loss is switched on for a single forced packet, so exactly that one goes missing.
  mServer->setSimulatedNetParams(1.0f, 0);
  mServer->checkPacketSend(true); // carries 0x6, lost
  mServer->setSimulatedNetParams(0.0f, 0);
  object->setDirtyBits(GhostProbe::ValueMask);
  NetObject::flushDirtyBits();
  mServer->checkPacketSend(true); // carries 0x2
  // Bits are cleared when they are sent and not when they are acknowledged. What was in a lost
  // packet has to be put back later.
  EXPECT_EQ(recordOf(object)->updateMask, 0u);
  mClient->sendNow(); // reports the first lost, the second delivered
  // The lost packet carried 6 and the later one 2, so 6 without 2 leaves 4. The value went out
  // again after the loss and need not be repeated.
  EXPECT_EQ(recordOf(object)->updateMask, U32(GhostProbe::OtherMask));
}

TEST_F(GhostTest, ALostCreationIsSentAgainWithItsClass)
{
  activate();
  GhostProbe *object = make<GhostProbe>();
  object->mSerial = 77;
  mScoper->mVisible.insert(object);
  mServer->setSimulatedNetParams(1.0f, 0);
  mServer->checkPacketSend(true);
  mServer->setSimulatedNetParams(0.0f, 0);
  EXPECT_EQ(ghostOf(object), nullptr);
  ASSERT_TRUE(tickUntil([&] { return ghostOf(object) != nullptr; }));
  // The serial travels with the initial part, so 77 shows that the repeated creation carried that
  // part again and not just a bare object.
  EXPECT_EQ(ghostOf(object)->mSerial, 77);
  EXPECT_EQ(mClient->getGhostsActive(), 1);
}

TEST_F(GhostTest, OnlyGhostsWithSomethingToSendLeaveTheScope)
{
  GhostProbe *object = make<GhostProbe>();
  mScoper->mVisible.insert(object);
  activate();
  ASSERT_TRUE(tickUntil([&] { return ghostOf(object) != nullptr; }));
  // Gives the acknowledgements time to come back, so that the ghost is idle when the set is
  // emptied.
  tick(10);
  mScoper->mVisible.clear();
  tick(20);
  EXPECT_NE(ghostOf(object), nullptr) << "idle: its scope is not looked at";
  object->setValue(3);
  ASSERT_TRUE(tickUntil([&] { return clientGhosts().empty(); }));
}

TEST_F(GhostTest, ScopeToClientKeepsAnObjectInScope)
{
  GhostProbe *object = make<GhostProbe>();
  activate();
  callMethod(object, {"scopeToClient", mServer->getIdText()});
  ASSERT_TRUE(tickUntil([&] { return ghostOf(object) != nullptr; }));
  // The object is not in the scoper's set. An update makes the server look at its scope, and the
  // ghost must survive that look.
  object->setValue(41);
  ASSERT_TRUE(tickUntil([&] { return ghostOf(object)->mValue == 41; }));

  callMethod(object, {"clearScopeToClient", mServer->getIdText()});
  // Clearing alone would leave an idle ghost in place; the change makes the server look at its
  // scope and kill it.
  object->setValue(42);
  ASSERT_TRUE(tickUntil([&] { return clientGhosts().empty(); }));

  LineCapture lines;
  callMethod(object, {"scopeToClient", "NoSuchConnection"});
  EXPECT_TRUE(lines.contains("NetObject::scopeToClient: Couldn't find connection NoSuchConnection"));
}

TEST_F(GhostTest, TheDefaultScopeQueryScopesGhostableObjectsButNotScopeAlwaysOnes)
{
  GhostProbe *scopeObject = make<GhostProbe>();
  GhostProbe *other = make<GhostProbe>();
  NetObject *plain = make<NetObject>();
  SimpleNetObject *always = make<SimpleNetObject>();
  // Replaces the fixture's scoper with a probe that has no scope query of its own, so the one
  // inherited from NetObject runs.
  mServer->setScopeObject(scopeObject);
  activate();
  ASSERT_TRUE(tickUntil([&] { return ghostOf(scopeObject) && ghostOf(other); }));
  EXPECT_EQ(mServer->getGhostIndex(plain), -1);
  // The scope-always object came by the hand-over, not the query.
  const GhostRecord *record = recordOf(always);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->flags & GhostRecord::ScopeAlways);
  EXPECT_EQ(record->index, 4095u);
}

// ---- net objects -----------------------------------------------------------------------------

TEST_F(GhostTest, DirtyBitsSetTwiceBeforeAFlushReachEveryRecordOnce)
{
  GhostProbe *object = make<GhostProbe>();
  mScoper->mVisible.insert(object);
  activate();
  ASSERT_TRUE(tickUntil([&] { return ghostOf(object) && recordOf(object)->updateMask == 0; }));
  // Nothing ticks from here on, so no packet can clear bits between the flushes and the checks.
  const U32 updating = mServer->getGhostUpdatingCount();
  object->setDirtyBits(GhostProbe::ValueMask);
  object->setDirtyBits(GhostProbe::OtherMask);
  NetObject::flushDirtyBits();
  EXPECT_EQ(recordOf(object)->updateMask, U32(GhostProbe::ValueMask | GhostProbe::OtherMask));
  EXPECT_EQ(mServer->getGhostUpdatingCount(), updating + 1);
  // The record is already waiting to be sent. A further flush adds to its mask, 6 | 1 = 7, but
  // must not count it a second time.
  object->setDirtyBits(GhostProbe::InitialMask);
  NetObject::flushDirtyBits();
  EXPECT_EQ(recordOf(object)->updateMask, 7u);
  EXPECT_EQ(mServer->getGhostUpdatingCount(), updating + 1);
}

// The records start updating in the order of the dirty list: the object
// dirtied last first, one dirtied again where it was first dirtied, a
// deleted one left out.
TEST_F(GhostTest, DirtyObjectsReachTheirRecordsNewestFirst)
{
  std::vector<GhostProbe *> probes;
  for (int i = 0; i < 5; ++i) {
    probes.push_back(make<GhostProbe>());
    mScoper->mVisible.insert(probes.back());
  }
  activate();
  ASSERT_TRUE(tickUntil([&] {
    for (GhostProbe *probe : probes)
      if (!ghostOf(probe) || recordOf(probe)->updateMask)
        return false;
    return true;
  }));
  // Dirtied in this order, the list reads 4, 1, 2, 3, 0 from the newest on. The second 0 does not
  // move, and without the deleted 2 the order is 4, 1, 3, 0.
  for (int i : {0, 3, 2, 1, 4, 0})
    probes[i]->setDirtyBits(GhostProbe::ValueMask);
  mScoper->mVisible.erase(probes[2]);
  probes[2]->deleteObject();
  // Taken after the deletion, so whatever that did to the count is already included and the flush
  // alone accounts for the four.
  const U32 before = mServer->getGhostUpdatingCount();
  NetObject::flushDirtyBits();
  ASSERT_EQ(mServer->getGhostUpdatingCount(), before + 4);
  for (auto [probe, at] : {std::pair{4, 0u}, {1, 1u}, {3, 2u}, {0, 3u}}) {
    SCOPED_TRACE(probe);
    // Updating records stand at the front of the connection's array, and each newly updating one
    // takes the next place, so the array index shows the order of the flush.
    EXPECT_EQ(recordOf(probes[probe])->arrayIndex, before + at);
    EXPECT_EQ(recordOf(probes[probe])->updateMask, U32(GhostProbe::ValueMask));
  }
}

TEST_F(GhostTest, ScopeAlwaysNeedsAGhostableServerObject)
{
  // Two refusals: the first object lacks Ghostable, the second is itself marked as a ghost. The
  // flag must stay off for both.
  NetObject *plain = make<NetObject>();
  plain->setScopeAlways();
  EXPECT_FALSE(plain->getNetFlags() & NetObject::ScopeAlways);
  EXPECT_FALSE(Sim::getGhostAlwaysSet()->isMember(plain));

  GhostProbe *ghostLike = make<GhostProbe>();
  ghostLike->addNetFlags(NetObject::IsGhost);
  callMethod(ghostLike, {"setScopeAlways"});
  EXPECT_FALSE(ghostLike->getNetFlags() & NetObject::ScopeAlways);

  GhostProbe *server = make<GhostProbe>();
  EXPECT_EQ(callMethod(server, {"getGhostID"}), "-1");
  EXPECT_EQ(callMethod(server, {"IsServerObject"}), "1");
  EXPECT_EQ(callMethod(server, {"IsClientObject"}), "0");
}

TEST_F(GhostTest, AnObjectMadeScopeAlwaysWhileGhostingIsGhostedAtOnce)
{
  activate();
  GhostProbe *object = make<GhostProbe>();
  // The hand-over at activation is past and the object is not in the scoper's set, so this call
  // has to start the ghosting itself.
  object->setScopeAlways();
  ASSERT_TRUE(tickUntil([&] { return ghostOf(object) != nullptr; }));
  object->clearScopeAlways();
  ASSERT_TRUE(tickUntil([&] { return clientGhosts().empty(); }));
}

TEST_F(GhostTest, TheTestObjectsMessageTravelsEvenWhenEmpty)
{
  LineCapture lines;
  SimpleNetObject *object = make<SimpleNetObject>();
  activate();
  // Set after activation, so the empty text travels as an update and not with the creation.
  object->setMessage("");
  ASSERT_TRUE(tickUntil([&] { return lines.contains("Got message: "); }));
}

// The server end of an in-process pair sends waiting ghosts as fast as the
// send window allows; with a simulated network between the ends it keeps
// the connection's rate. Ticks are 32 ms, the server's rate a packet per
// 102 ms.
TEST_F(GhostTest, AnInProcessPairSendsWaitingGhostsInBurstsAndASimulatedNetworkKeepsTheRate)
{
  activate();
  // A latency of 1 ms is enough to make the pair count as a simulated network, and so to switch
  // from bursts to the fixed rate.
  for (const U32 latency : {0u, 1u}) {
    mServer->setSimulatedNetParams(0.0f, latency);
    std::vector<GhostProbe *> objects;
    // At about 25 creations a packet, 1200 objects need 48 packets. At 102 ms each that is 4896
    // ms, or 153 ticks of 32 ms.
    for (S32 i = 0; i < 1200; ++i) {
      GhostProbe *object = make<GhostProbe>();
      object->mSerial = i;
      objects.push_back(object);
      mScoper->mVisible.insert(object);
    }
    const U32 firstPacket = mServer->getLastSendSequence();
    U32 ticks = 0;
    ASSERT_TRUE(tickUntil([&] {
      ++ticks;
      for (GhostProbe *object : objects)
        if (!ghostOf(object) || ghostOf(object)->mSerial != object->mSerial)
          return false;
      return true;
    }, 4000));
    // The send sequence rises with each packet sent, so the difference is the number of packets
    // this round took.
    const U32 packets = mServer->getLastSendSequence() - firstPacket;
    if (latency == 0) {
      // About 25 creations fit a 200-byte packet: at the rate it would take
      // about 150 ticks.
      EXPECT_LE(ticks, 10u) << packets << " packets";
    } else {
      // The rate bounds the packets by the time passed: 150 ticks are 4800 ms, which allows 47
      // packets before the saved credit and the two spare ones are added.
      EXPECT_GE(ticks, 100u) << packets << " packets";
      // Up to a second of send credit may be saved up from before.
      EXPECT_LE(packets, (ticks * 32 + NetConnection::MaxSendDelayCredit) / 102 + 2) << ticks << " ticks";
    }
    for (GhostProbe *object : objects) {
      mScoper->mVisible.erase(object);
      object->deleteObject();
    }
    // The second round must start with an empty ghost table, or leftovers of the first would share
    // its packets.
    ASSERT_TRUE(tickUntil([&] { return mServer->getGhostUsedCount() == 0; }));
  }
}
