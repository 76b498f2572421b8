// A component follows its owner across the connection: its ghost is filed
// under the owner's ghost, waits while the owner has none, and leaves with
// the ghosting.
#include <string>

#include "core/bitStream.h"
#include "objTestEnv.h"

using namespace KVG;

class ReplicationTest : public PairTest {};

TEST_F(ReplicationTest, TheGhostOfAComponentIsFiledUnderItsOwnersGhost)
{
  TestObj *owner = makeObject();
  CountingCmp *component = makeComponent(CID_MINIMAPCAM);
  ASSERT_TRUE(mObjects->AddComponentToObject(owner->getId(), component));
  connectLocal();
  KVGameObj *ownerGhost = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    ownerGhost = ghostOf(owner);
    return ownerGhost && mObjects->QueryInterface(ownerGhost->getId(), CID_MINIMAPCAM);
  }));
  IComponent *ghost = mObjects->QueryInterface(ownerGhost->getId(), CID_MINIMAPCAM);
  EXPECT_NE(ghost, component);
  EXPECT_TRUE(ghost->IsClientGhost());
  EXPECT_EQ(ghost->GetOwnerId(), ownerGhost->getId());

  // Detached on the server: the ghost leaves its owner too.
  mObjects->RemoveComponentFromObject(component);
  ASSERT_TRUE(pumpUntil([&] { return !ghost->IsAttached(); }));
  EXPECT_EQ(mObjects->QueryInterface(ownerGhost->getId(), CID_MINIMAPCAM), nullptr);

  // Filed again and the owner deleted on the server: the component is
  // destroyed there and its ghost goes with the ghosting.
  ASSERT_TRUE(mObjects->AddComponentToObject(owner->getId(), component));
  ASSERT_TRUE(pumpUntil([&] { return mObjects->QueryInterface(ownerGhost->getId(), CID_MINIMAPCAM) != nullptr; }));
  owner->deleteObject();
  EXPECT_EQ(mObjects->GetDatabase()->GetComponentCount(CID_MINIMAPCAM), 1u);
  ASSERT_TRUE(pumpUntil([&] { return mObjects->GetDatabase()->GetComponentCount(CID_MINIMAPCAM) == 0; }));
}

TEST_F(ReplicationTest, AnOwnerNotYetGhostedKeepsTheOwnerRecordDirty)
{
  TestObj *owner = makeObject();
  // Not ghosted: neither ghostable nor in scope.
  owner->setNetFlags(0);
  CountingCmp *component = makeComponent(CID_MINIMAPCAM);
  ASSERT_TRUE(mObjects->AddComponentToObject(owner->getId(), component));
  connectLocal();
  U8 buffer[64] = {};
  BitStream stream(buffer, sizeof(buffer));
  const U32 left = component->packUpdate(mServer, INetComponent::OwnerMask, &stream);
  EXPECT_EQ(left & INetComponent::OwnerMask, U32(INetComponent::OwnerMask));
  EXPECT_EQ(stream.getBitPosition(), 3);
  stream.setPosition(0);
  EXPECT_TRUE(stream.readFlag());
  EXPECT_TRUE(stream.readFlag());
  EXPECT_FALSE(stream.readFlag());
}

// Owner and component exist before the connection, so both travel as
// ghost-always objects; the component's comes first. Its owner record must
// reach the client once the owner's ghost is there.
TEST_F(ReplicationTest, AComponentThatPredatesAUdpConnectionIsFiledUnderItsOwnersGhost)
{
  TestObj *owner = makeObject();
  CountingCmp *component = makeComponent(CID_MINIMAPCAM);
  ASSERT_TRUE(mObjects->AddComponentToObject(owner->getId(), component));
  connectUdp();
  KVGameObj *ownerGhost = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    ownerGhost = ghostOf(owner);
    return ownerGhost && mObjects->QueryInterface(ownerGhost->getId(), CID_MINIMAPCAM);
  }));
  IComponent *ghost = mObjects->QueryInterface(ownerGhost->getId(), CID_MINIMAPCAM);
  EXPECT_TRUE(ghost->IsClientGhost());
  EXPECT_EQ(ghost->GetOwnerId(), ownerGhost->getId());
  EXPECT_TRUE(MsgConnection::errors.empty());
}

// Objects made after activation but before the client has confirmed its
// ghost-always objects are ghosted once ghosting is on.
TEST_F(ReplicationTest, ObjectsMadeWhileGhostingStartsAreGhostedOverUdp)
{
  connectUdp();
  ASSERT_TRUE(mServer->isScoping());
  ASSERT_FALSE(mServer->isGhosting());
  TestObj *owner = makeObject();
  CountingCmp *component = makeComponent(CID_MINIMAPCAM);
  ASSERT_TRUE(mObjects->AddComponentToObject(owner->getId(), component));
  KVGameObj *ownerGhost = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    ownerGhost = ghostOf(owner);
    return ownerGhost && mObjects->QueryInterface(ownerGhost->getId(), CID_MINIMAPCAM);
  }));
  EXPECT_TRUE(mServer->isGhosting());
  EXPECT_TRUE(MsgConnection::errors.empty());
}

// A ghost knows how the server names its object, so the client's panels and
// console lines name it as the server does without reaching for it.
TEST_F(ReplicationTest, AGhostCarriesItsServerLabel)
{
  TestObj *named = makeObject();
  named->assignName("LabelledSettler");
  TestObj *unnamed = makeObject();
  connectLocal();
  KVGameObj *namedGhost = nullptr, *unnamedGhost = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (namedGhost = ghostOf(named)) && (unnamedGhost = ghostOf(unnamed)); }));
  EXPECT_STREQ(namedGhost->GetServerLabel(), "LabelledSettler");
  EXPECT_STREQ(unnamedGhost->GetServerLabel(), std::to_string(unnamed->getId()).c_str());
  EXPECT_STREQ(named->GetServerLabel(), "LabelledSettler");
  // The ghost itself has no object name.
  EXPECT_FALSE(namedGhost->getName() && namedGhost->getName()[0]);
}
