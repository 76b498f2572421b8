// The play view's questions answered by real game objects: a preview with a
// game-object data block snaps to the grid its data asks for, carries the
// attached object while attached, the placement test and footprint colour
// see the play view's snap object, and chain pieces answer as their chain.
#include "gamebase/gameBaseTestEnv.h"

#include "game/UI/kvControl.h"
#include "game/UI/uiGameQuery.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "terrain/gridObject.h"

using KVG::KVControl;
using KVG::KVGameObj;
using KVG::KVGameObjData;

namespace {

class GameQueryTest : public GameSimTest {
protected:
  void SetUp() override
  {
    GameSimTest::SetUp();
    data = new KVGameObjData;
    data->assignId();
    ASSERT_TRUE(data->registerObjectWithName("QueryObjData"));
  }
  void TearDown() override
  {
    KVControl::RemoveAttachedObject();
    GameSimTest::TearDown();
  }
  KVGameObj *object(GameBaseData *dataBlock)
  {
    KVGameObj *made = new KVGameObj;
    made->setDataBlock(dataBlock);
    EXPECT_TRUE(made->registerObject());
    Sim::getRootGroup()->addObject(made);
    return made;
  }

  KVGameObjData *data = nullptr;
};

} // namespace

// Without a terrain the square is 4 units: detail cells 1, object cells 2.
TEST_F(GameQueryTest, APreviewSnapsToTheGridOfItsDataBlock)
{
  struct Case {
    S32 grid;
    F32 x, y;
  } cases[] = {
      {KVG::SnapGridDetail, 5.0f, 6.0f},
      {KVG::SnapGridObject, 4.0f, 6.0f},
      {KVG::SnapGridTerrain, 4.0f, 4.0f},
      {3, 5.7f, 6.2f}, // no grid
  };
  KVGameObj *preview = object(data);
  for (const Case &c : cases) {
    data->snapGrid = c.grid;
    const Point3F at = KVControl::SnapPlacementPosition(preview, Point3F(5.7f, 6.2f, 3.0f));
    EXPECT_FLOAT_EQ(at.x, c.x) << "grid " << c.grid;
    EXPECT_FLOAT_EQ(at.y, c.y) << "grid " << c.grid;
  }
}

TEST_F(GameQueryTest, TheAttachedPreviewCarriesTheAttachedObject)
{
  KVGameObj *preview = object(data);
  KVGameObj *site = object(data);
  ASSERT_TRUE(KVControl::AttachObject(S32(site->getId()), S32(preview->getId())));
  EXPECT_EQ(preview->GetAttachedObject(), S32(site->getId()));
  EXPECT_FALSE(preview->isCollisionEnabled());
  EXPECT_EQ(KVControl::RemoveAttachedObject(), S32(preview->getId()));
  EXPECT_EQ(preview->GetAttachedObject(), 0);
  EXPECT_TRUE(preview->isCollisionEnabled());
}

TEST_F(GameQueryTest, ThePlacementTestSeesThePlayViewsSnapObject)
{
  ASSERT_NE(KVG::gGameObjHooks.snapObject, nullptr);
  ASSERT_NE(bf2terr::gGridGameHooks.snapObject, nullptr);
  KVGameObj *target = object(data);
  KVControl::smSnapObject = target;
  EXPECT_EQ(KVG::gGameObjHooks.snapObject(), target);
  EXPECT_EQ(bf2terr::gGridGameHooks.snapObject(), target);
  target->deleteObject();
  EXPECT_EQ(KVG::gGameObjHooks.snapObject(), nullptr);
}

// A bridge of four pieces: every piece picks and area-picks as the head, and
// the preview of a chain stands with the chain's centre under the mouse.
TEST_F(GameQueryTest, ChainPiecesAnswerAsTheirChain)
{
  eval("datablock KVGameObjData(QuerySpan) { snapGrid = 0; };"
       "datablock KVChainObjData(QueryBridge) { middleChain = \"QuerySpan 0 4\"; startChain = \"0 6 0\";"
       " endChain = \"QuerySpan 0 2\"; snapGrid = 0; };");
  KVG::KVChainObj *head = dynamic_cast<KVG::KVChainObj *>(Sim::findObjectById(SimObjectId(
    dAtoi(eval("return new KVChainObj() { dataBlock = QueryBridge; position = \"10 20 0\"; loadLength = 4; };").c_str()))));
  ASSERT_NE(head, nullptr);
  KVControl::AreaPickList().Clear();
  S32 pieces = 0;
  for (KVG::KVChainObj *piece = head; piece; piece = piece->GetNext(), ++pieces) {
    EXPECT_EQ(KVG::GameQuery::FirstChainPiece(piece->getId()), head->getId()) << pieces;
    KVControl::AddAreaPickObject(piece->getId());
  }
  EXPECT_EQ(pieces, 4);
  EXPECT_EQ(KVControl::AreaPickList().GetSize(), 1u);
  KVGameObj *house = object(data);
  EXPECT_EQ(KVG::GameQuery::FirstChainPiece(house->getId()), house->getId());

  // The detail cell's corner under the mouse, moved back by the centre.
  const Point2F centre = head->CalcCenterOffset();
  ASSERT_GT(centre.len(), 0.0f);
  const Point3F at = KVControl::SnapPlacementPosition(head, Point3F(5.7f, 6.2f, 0.0f));
  EXPECT_FLOAT_EQ(at.x, 5.0f - centre.x);
  EXPECT_FLOAT_EQ(at.y, 6.0f - centre.y);
  Point2F none(1.0f, 1.0f);
  EXPECT_FALSE(KVG::GameQuery::ChainCentreOffset(house, &none));
  KVControl::AreaPickList().Clear();
}

// The chain's own end snapping: a chain off any waterway does not attach
// and every piece says so; anything else is no chain.
TEST_F(GameQueryTest, AChainOffTheWaterDoesNotSnapItsEnds)
{
  eval("datablock KVGameObjData(SnapSpan) { snapGrid = 0; };"
       "datablock KVChainObjData(SnapBridge) { middleChain = \"SnapSpan 0 4\"; startChain = \"0 6 0\";"
       " endChain = \"SnapSpan 0 2\"; snapGrid = 0; };");
  KVG::KVChainObj *head = dynamic_cast<KVG::KVChainObj *>(Sim::findObjectById(SimObjectId(
    dAtoi(eval("return new KVChainObj() { dataBlock = SnapBridge; position = \"10 20 0\"; };").c_str()))));
  ASSERT_NE(head, nullptr);
  head->SetSnapState(true);
  Point3F at(1.0f, 2.0f, 3.0f);
  EXPECT_EQ(KVG::GameQuery::ChainEndSnap(head, Point3F(5.0f, 6.0f, 0.0f), &at), 0);
  for (KVG::KVChainObj *piece = head; piece; piece = piece->GetNext())
    EXPECT_FALSE(piece->IsSnapped());
  EXPECT_EQ(at, Point3F(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(KVG::GameQuery::ChainEndSnap(object(data), Point3F(5.0f, 6.0f, 0.0f), &at), -1);
  head->GetNext()->SetPathBlocked(true);
  EXPECT_FALSE(head->IsPathBlocked()) << "the flag runs from a piece on";
  EXPECT_TRUE(head->FindLastPiece()->IsPathBlocked());
}
