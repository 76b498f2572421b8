// Linked objects: parts made through "CreateSaveObject", laid out, moved,
// turned, dropped, upgraded and deleted with the root; the link record.
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/Saving/kvSaveManager.h"
#include "game/ObjectSystem/gridDebugObj.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "game/ObjectSystem/kvGameObjSave.h"
#include "game/ObjectSystem/kvLinkObj.h"
#include "game/ObjectSystem/kvUpgrade.h"
#include "src/kvg/FileStream.h"
#include "worldTestEnv.h"

using namespace KVG;

namespace {

// Covers objects whose data block lists parts to create and place around them, chains of pieces
// that point at each other, and a debug grid. An addLink line gives a part's data block, its x and
// y offset from the root and a turn in degrees. The script's CreateSaveObject makes each part, as
// a link object if the data block asks for one, and notes its name in $made. Tests read that
// variable to tell parts newly made from parts kept. Later tests write link records to files or
// wait for the client's ghosts to show the same structure.
const char *kFort = R"(
  datablock KVGameObjData(Tower) { healthMax = 40; };
  datablock KVGameObjData(Gate) { healthMax = 60; addUpgrade = "2 Gate Gate"; };
  datablock KVLinkObjData(Fort) {
    addLink = "Tower 4 0 90";
    addLink = "Gate -4 0 0";
    addLink = "Tower 1 2";
    addUpgrade = "2 Fort Castle";
    addUpgrade = "3 Fort Camp";
  };
  datablock KVLinkObjData(Castle) {
    addLink = "Tower 5 0 0";
    addLink = "Gate -5 0 0";
    addLink = "Tower 0 5 0";
  };
  datablock KVLinkObjData(Empty) { healthMax = 10; };
  datablock KVLinkObjData(Camp) { addLink = "Tower 2 0 0"; };
  datablock KVLinkObjData(Keep) { addLink = "Fort 0 10 0"; };
  function CreateSaveObject(%data)
  {
    $made = $made SPC %data;
    if (%data.IsLinkObjData())
      return new KVLinkObj() { dataBlock = %data; };
    return new KVGameObj() { dataBlock = %data; };
  }
)";

class LinkTest : public WorldObjTest {
protected:
  void SetUp() override
  {
    WorldObjTest::SetUp();
    evalScript(kFort);
    // CreateSaveObject appends a space and then the name, which is why the expected strings begin
    // with a space. A value left by an earlier test would spoil the comparison.
    Con::setVariable("$made", "");
  }
  // Script returns the new object's id as text, which is turned back into a pointer. The result is
  // null when no object has that id or it is not a link object. The fixed position 10 10 0 is the
  // base of the coordinates expected in the tests.
  KVLinkObj *makeRoot(const char *data = "Fort")
  {
    return dynamic_cast<KVLinkObj *>(Sim::findObjectById(SimObjectId(dAtoi(
      evalScript(std::string("return new KVLinkObj() { dataBlock = ") + data + "; position = \"10 10 0\"; };")
        .c_str()))));
  }
};

} // namespace

TEST_F(LinkTest, PartsAreMadeThroughCreateSaveObjectAndFollowTheRoot)
{
  KVLinkObj *root = makeRoot();
  ASSERT_NE(root, nullptr);
  // The three-value line adds no part.
  EXPECT_EQ(Con::getVariable("$made"), std::string(" Tower Gate"));
  ASSERT_EQ(root->GetLinkCount(), 2);
  KVGameObj *tower = root->GetLinkObj(0), *gate = root->GetLinkObj(1);
  ASSERT_NE(tower, nullptr);
  ASSERT_NE(gate, nullptr);
  // The root's x of 10 plus the offsets 4 and -4 gives 14 and 6; the Tower line's 90 degrees
  // become pi/2.
  EXPECT_NEAR(tower->getPosition().x, 14.0f, 1e-4f);
  EXPECT_NEAR(gate->getPosition().x, 6.0f, 1e-4f);
  EXPECT_NEAR(tower->ComputeZRotation(), F32(M_PI / 2), 1e-4f);
  EXPECT_FLOAT_EQ(tower->GetHealth(), 40.0f);
  const std::string id = std::to_string(root->getId());
  // The indexes -1 and 2 lie just outside the two parts, and script gets 0 for each.
  EXPECT_EQ(evalScript("return " + id + ".GetLinkCount() SPC " + id + ".GetLinkObj(-1) SPC " + id +
                       ".GetLinkObj(2) SPC " + id + ".IsRootLinkObj();"),
            "2 0 0 1");

  // Moving the root moves its parts, except one whose building is built.
  static KVGameObj *building;
  // A static variable can be read by a lambda that captures nothing, so the hook below can pick
  // out the gate.
  building = gate;
  gUpgradeHooks.buildingState = [](KVGameObj *object) { return object == building ? 1 : -1; };
  // The root's x goes from 10 to 20, so the tower moves from 14 to 24 and takes the new height
  // too. The gate, for which the hook answers 1, stays at 6.
  root->setPosition(Point3F(20.0f, 10.0f, 2.0f));
  EXPECT_NEAR(tower->getPosition().x, 24.0f, 1e-4f);
  EXPECT_FLOAT_EQ(tower->getPosition().z, 2.0f);
  EXPECT_NEAR(gate->getPosition().x, 6.0f, 1e-4f);
  // Turning places every part, the one under construction too.
  root->SetRotationZ(F32(M_PI), true);
  // Half a turn mirrors the offsets: 20 - 4 = 16 for the tower and 20 + 4 = 24 for the gate. The
  // gate is placed from the root's present position, so it also makes up for the move it sat out.
  EXPECT_NEAR(tower->getPosition().x, 16.0f, 1e-3f);
  EXPECT_NEAR(gate->getPosition().x, 24.0f, 1e-3f);
  // The hook is global and would outlast this test, while the gate it compares with is deleted
  // below.
  gUpgradeHooks.buildingState = nullptr;

  root->ChangeTeam(OST_BANDIT, false);
  EXPECT_EQ(gate->GetTeam(), OST_BANDIT);

  // A deleted part leaves the list; the root's removal deletes the rest.
  const SimObjectId towerId = tower->getId();
  gate->deleteObject();
  ASSERT_EQ(root->GetLinkCount(), 1);
  EXPECT_EQ(root->GetLinkObj(0), tower);
  root->deleteObject();
  // Looked up by id, because the tower pointer no longer leads to a live object.
  EXPECT_EQ(Sim::findObjectById(towerId), nullptr);
}

TEST_F(LinkTest, UpgradesGrowAndShrinkTheParts)
{
  struct Row {
    S32 id;
    const char *made;
    S32 count;
    F32 firstX;
  };
  // Upgrade 2 turns the Fort into a Castle: Tower and Gate match its first two lines and are kept,
  // only the third part is made, and the first moves to 10 + 5 = 15. Upgrade 3 leads to the Camp
  // with its single Tower: nothing is made, the second part is deleted and the first stands at 10
  // + 2 = 12.
  const Row rows[] = {{2, " Tower", 3, 15.0f}, {3, "", 1, 12.0f}};
  for (const Row &row : rows) {
    KVLinkObj *root = makeRoot();
    ASSERT_NE(root, nullptr);
    // Kept as an id, since the upgrade to Camp deletes this part and a pointer could not be asked
    // afterwards.
    const SimObjectId second = root->GetLinkObj(1)->getId();
    // Cleared after the root has made its first parts, so that only those made by the upgrade are
    // recorded.
    Con::setVariable("$made", "");
    EXPECT_TRUE(root->Upgrade(row.id)) << row.id;
    EXPECT_EQ(Con::getVariable("$made"), std::string(row.made)) << row.id;
    ASSERT_EQ(root->GetLinkCount(), row.count) << row.id;
    EXPECT_NEAR(root->GetLinkObj(0)->getPosition().x, row.firstX, 1e-3f) << row.id;
    EXPECT_NEAR(root->GetLinkObj(0)->ComputeZRotation(), 0.0f, 1e-3f) << row.id;
    EXPECT_EQ(Sim::findObjectById(second) != nullptr, row.count > 1) << row.id;
    root->deleteObject();
  }
  // The parts are upgraded with the same id.
  KVLinkObj *root = makeRoot();
  // This pointer stays good across the upgrade because the Castle has a Gate in second place as
  // well. The Gate's data block has an upgrade line with id 2 of its own.
  KVGameObj *gate = root->GetLinkObj(1);
  EXPECT_TRUE(root->Upgrade(2));
  EXPECT_TRUE(gate->IsUpgraded(2));
}

TEST_F(LinkTest, NestedPartsKnowTheirRoot)
{
  // The Keep's one part is a Fort, itself a link object with two parts. The cast below succeeds
  // only because CreateSaveObject chooses the class by IsLinkObjData.
  KVLinkObj *keep = makeRoot("Keep");
  ASSERT_NE(keep, nullptr);
  KVLinkObj *fort = dynamic_cast<KVLinkObj *>(keep->GetLinkObj(0));
  ASSERT_NE(fort, nullptr);
  EXPECT_EQ(fort->GetLinkCount(), 2);
  EXPECT_FALSE(fort->IsRootLinkObj());
  const std::string id = std::to_string(fort->getId());
  EXPECT_EQ(evalScript("return " + id + ".IsRootLinkObj() SPC " + id + ".GetRootLinkObj();"),
            "0 " + std::to_string(keep->getId()));
  // The tower hangs two levels below the Keep. Lowered to 1, it must be back at its data block's
  // 40 after the call on the outermost root, so the call has to go down through the Fort.
  fort->GetLinkObj(0)->SetHealth(1.0f);
  evalScript("return " + std::to_string(keep->getId()) + ".PropagateMaxHealth();");
  EXPECT_FLOAT_EQ(fort->GetLinkObj(0)->GetHealth(), 40.0f);
}

TEST_F(LinkTest, TheLinkRecordRoundTripsAndChecksItsMarker)
{
  KVLinkObj *root = makeRoot();
  ASSERT_NE(root, nullptr);
  // The process id keeps test processes running side by side from sharing a file.
  const std::string path = "linkRecord." + std::to_string(getpid()) + ".bin";
  // Removes the file on leaving the test, also when a failed ASSERT returns early.
  struct Remove {
    std::string path;
    ~Remove() { std::remove(path.c_str()); }
  } remove{path};
  {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    // Shifts the record away from the start of the file, so that the last read, which begins at
    // position 0, meets a marker that does not fit.
    out.WriteInt(77); // something before the record
    ASSERT_TRUE(root->SaveLinks(out));
    ASSERT_TRUE(out.Close());
  }
  // The Empty block has no addLink lines, so the parts found after loading can only come from the
  // record.
  KVLinkObj *copy = makeRoot("Empty");
  ASSERT_NE(copy, nullptr);
  {
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    EXPECT_EQ(in.ReadInt(), 77);
    ASSERT_TRUE(copy->LoadLinks(in));
  }
  ASSERT_EQ(copy->GetLinkCount(), 2);
  // The record refers to existing objects and does not make new ones: the copy lists the very part
  // that the root lists.
  EXPECT_EQ(copy->GetLinkObj(0), root->GetLinkObj(0));
  EXPECT_TRUE(copy->IsRootLinkObj());
  {
    // Read from another position, the marker does not match.
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    EXPECT_FALSE(copy->LoadLinks(in));
  }
  // Deleting a link object deletes the parts in its list, and these are still the root's. The list
  // is therefore emptied before the copy goes.
  copy->RemoveAllLinks();
  copy->deleteObject();
}

// The object's record carries the link record after it: saveToFile and
// loadFromFile restore the parts, and a record cut before the links fails.
TEST_F(LinkTest, TheObjectRecordCarriesTheLinks)
{
  KVLinkObj *root = makeRoot();
  ASSERT_NE(root, nullptr);
  const std::string path = "linkObject." + std::to_string(getpid()) + ".bin";
  struct Remove {
    std::string path;
    ~Remove() { std::remove(path.c_str()); }
  } remove{path};
  S32 size = 0;
  {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    KVG::SavedGameStream stream(out);
    ASSERT_TRUE(root->saveState(stream));
    size = out.GetPosition();
    ASSERT_TRUE(out.Close());
  }
  KVLinkObj *copy = makeRoot("Empty");
  ASSERT_NE(copy, nullptr);
  {
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    KVG::SavedGameStream stream(in);
    ASSERT_TRUE(copy->loadState(stream));
    // The load must use up exactly the bytes that the save wrote, or whatever follows in a saved
    // game would be read out of step.
    EXPECT_EQ(in.GetPosition(), size);
  }
  ASSERT_EQ(copy->GetLinkCount(), 2);
  EXPECT_EQ(copy->GetLinkObj(1), root->GetLinkObj(1));
  copy->RemoveAllLinks();
  {
    // Without the link record's last bytes the load fails.
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    // One byte less than the whole record. As the links come last, the object's own fields are
    // still complete and the failure must come from the link record.
    in.LimitReadSize(size - 1);
    KVG::SavedGameStream stream(in);
    EXPECT_FALSE(copy->loadState(stream));
  }
  copy->RemoveAllLinks();
  copy->deleteObject();
}

// ---- grid debug object ----------------------------------------------------------------------

TEST_F(LinkTest, GridObjectMarksTiles)
{
  GridObject *grid = dynamic_cast<GridObject *>(Sim::findObjectById(SimObjectId(dAtoi(
    evalScript("return new GridObject() { TileSize = 2; TilesWide = 3; TilesLong = 4; };").c_str()))));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(GridObject::GetCurrent(), grid);
  // 3 tiles of size 2 make a width of 6, and 4 make a length of 8.
  EXPECT_FLOAT_EQ(grid->getObjBox().max.x, 6.0f);
  EXPECT_FLOAT_EQ(grid->getObjBox().max.y, 8.0f);
  struct Row {
    const char *call;
    U32 slot;
    S32 x, y;
  };
  // The calls share one grid, so slot 1 keeps its 2, 3 while slots 10 and -1 are tried. The
  // fraction of 2.7 is dropped. A point off the grid is still stored, as slot 9 shows.
  const Row rows[] = {
    {"Grid_ColorPoint(2.7, 3, 1);", 1, 2, 3},
    {"Grid_ColorPoint(5, 5, 10);", 1, 2, 3},
    {"Grid_ColorPoint(5, 5, -1);", 1, 2, 3},
    {"Grid_ColorPoint(-1, 4, 9);", 9, -1, 4},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(evalScript(std::string("return ") + row.call), "0") << row.call;
    EXPECT_EQ(grid->GetPoint(row.slot).x, row.x) << row.call;
    EXPECT_EQ(grid->GetPoint(row.slot).y, row.y) << row.call;
  }
  // Slot 9 has a negative x: not drawn.
  EXPECT_EQ(grid->GetFilledCount(), 1);
  evalScript("Grid_ClearPoint();");
  EXPECT_EQ(grid->GetFilledCount(), 0);
  grid->deleteObject();
  EXPECT_EQ(GridObject::GetCurrent(), nullptr);
  // With the grid deleted there is no current one, and the script function has to manage without
  // it.
  EXPECT_EQ(evalScript("return Grid_ColorPoint(1, 1, 1);"), "0");
}

// ---- replication ---------------------------------------------------------------------------

TEST_F(LinkTest, ChainsAndLinksReachTheClient)
{
  evalScript(R"(
    datablock KVGameObjData(Plank) { footprintXSize = 2; footprintYSize = 4; };
    datablock KVChainObjData(Ferry) { middleChain = "Plank 0 4"; endChain = "Plank 0 2"; maxChainCount = 6; };
  )");
  connectLocal();
  KVLinkObj *root = makeRoot();
  KVChainObj *head = dynamic_cast<KVChainObj *>(Sim::findObjectById(SimObjectId(dAtoi(
    evalScript("return new KVChainObj() { dataBlock = Ferry; loadLength = 3; };").c_str()))));
  ASSERT_NE(root, nullptr);
  ASSERT_NE(head, nullptr);
  // Gives the head an angle that the client must receive; it is compared with the ghost's below.
  head->SetRotationZ(0.5f, true);
  KVChainObj *middle = head->GetNext();
  ASSERT_NE(middle, nullptr);
  // Ghosts are compared with ghosts, never with server objects. A ghost can arrive before the
  // references it holds, so the wait ends only when the counts and the neighbours agree as well.
  // The null checks come first because a ghost is null until it arrives.
  auto arrived = [&] {
    KVLinkObj *ghostRoot = dynamic_cast<KVLinkObj *>(ghostOf(root));
    KVChainObj *ghostHead = dynamic_cast<KVChainObj *>(ghostOf(head));
    return ghostRoot && ghostRoot->GetLinkCount() == 2 && ghostRoot->GetLinkObj(1) == ghostOf(root->GetLinkObj(1)) &&
           ghostHead && ghostHead->GetPieceCount() == 3 && ghostHead->GetNext() &&
           ghostHead->GetNext() == ghostOf(middle) && ghostOf(middle) &&
           static_cast<KVChainObj *>(ghostOf(middle))->GetNext() == ghostOf(middle->GetNext());
  };
  ASSERT_TRUE(pumpUntil(arrived));
  KVChainObj *ghostHead = dynamic_cast<KVChainObj *>(ghostOf(head));
  EXPECT_NEAR(ghostHead->GetAdjustAngle(), 0.5f, 1e-5f);
  EXPECT_EQ(ghostHead->GetLoadLength(), 3);
  EXPECT_TRUE(ghostHead->IsHead());
  EXPECT_FALSE(static_cast<KVChainObj *>(ghostOf(middle))->IsHead());

  // A shorter chain and a lost part follow.
  ASSERT_TRUE(head->SetChainLength(2));
  // The part is deleted by itself and not through its root, so the client's list must shrink from
  // 2 to 1 for a loss the root only learns of.
  root->GetLinkObj(0)->deleteObject();
  ASSERT_TRUE(pumpUntil([&] {
    KVLinkObj *ghostRoot = dynamic_cast<KVLinkObj *>(ghostOf(root));
    KVChainObj *g = dynamic_cast<KVChainObj *>(ghostOf(head));
    return ghostRoot && ghostRoot->GetLinkCount() == 1 && g && g->GetPieceCount() == 2 && g->GetNext() &&
           !g->GetNext()->GetNext();
  }));
}

// Made before a UDP client connects, a link object and its parts and a
// chain's pieces travel as ghost-always objects in one batch, some before
// the objects they name: each reference reaches the client once the ghost
// it names is there.
TEST_F(LinkTest, ChainsAndLinksMadeBeforeAUdpClientReachIt)
{
  evalScript(R"(
    datablock KVGameObjData(Plank) { footprintXSize = 2; footprintYSize = 4; };
    datablock KVChainObjData(Ferry) { middleChain = "Plank 0 4"; endChain = "Plank 0 2"; maxChainCount = 6; };
  )");
  KVLinkObj *root = makeRoot();
  KVChainObj *head = dynamic_cast<KVChainObj *>(Sim::findObjectById(SimObjectId(dAtoi(
    evalScript("return new KVChainObj() { dataBlock = Ferry; loadLength = 3; };").c_str()))));
  ASSERT_NE(root, nullptr);
  ASSERT_NE(head, nullptr);
  KVChainObj *middle = head->GetNext();
  ASSERT_NE(middle, nullptr);
  KVChainObj *last = middle->GetNext();
  ASSERT_NE(last, nullptr);
  connectUdp();
  // Ghosts are fetched anew on each try, as they appear one by one. The chain is checked in both
  // directions, since a piece's next and previous neighbours are separate references that can each
  // be late.
  EXPECT_TRUE(pumpUntil([&] {
    KVLinkObj *ghostRoot = dynamic_cast<KVLinkObj *>(ghostOf(root));
    KVGameObj *ghostPart = ghostOf(root->GetLinkObj(1));
    KVChainObj *ghostHead = dynamic_cast<KVChainObj *>(ghostOf(head));
    KVChainObj *ghostMiddle = dynamic_cast<KVChainObj *>(ghostOf(middle));
    KVChainObj *ghostLast = dynamic_cast<KVChainObj *>(ghostOf(last));
    return ghostRoot && ghostPart && ghostRoot->GetLinkCount() == 2 && ghostRoot->GetLinkObj(1) == ghostPart &&
           ghostRoot->GetLinkObj(0) == ghostOf(root->GetLinkObj(0)) && ghostHead && ghostMiddle && ghostLast &&
           ghostHead->GetNext() == ghostMiddle && ghostMiddle->GetPrev() == ghostHead &&
           ghostMiddle->GetNext() == ghostLast && ghostLast->GetPrev() == ghostMiddle;
  }));
}
