// The player view: the weapon a model holds, the stored animation choice,
// the mouse-driven camera and its distance limits, and model and skin names
// that do not fit the name buffers.
#include <gtest/gtest.h>

#include <optional>

#include "game/guiPlayerView.h"
#include "gameTestEnv.h"
#include "support/shapeScratch.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace {

class PlayerViewTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    mShapes.emplace("player_view_", KV_SHAPES_DIR);
  }
  void TearDown() override
  {
    mShapes.reset();
  }
  GuiEvent at(S32 x, S32 y)
  {
    GuiEvent event;
    event.mousePoint.set(x, y);
    return event;
  }
  std::optional<ShapeScratch> mShapes;
};

} // namespace

TEST_F(PlayerViewTest, TheModelNameChoosesTheWeapon)
{
  struct Case {
    const char *model, *weapon;
  } cases[] = {
      {"heavy_male", "shapes/weapon_mortar.dts"},    {"bioderm_heavy", "shapes/weapon_mortar.dts"},
      {"heavy_female", "shapes/weapon_mortar.dts"},  {"medium_male", "shapes/weapon_plasma.dts"},
      {"bioderm_medium", "shapes/weapon_plasma.dts"}, {"medium_female", "shapes/weapon_plasma.dts"},
      {"Heavy_Male", "shapes/weapon_disc.dts"},      {"light_male", "shapes/weapon_disc.dts"},
      {"", "shapes/weapon_disc.dts"},
  };
  for (const Case &c : cases)
    EXPECT_STREQ(GuiPlayerView::weaponFor(c.model), c.weapon) << c.model;
}

TEST_F(PlayerViewTest, SequencesOutsideTheTableAreIgnored)
{
  GuiPlayerView view;
  struct Case {
    const char *index;
    S32 stored;
  } cases[] = {{"3", 3}, {"7", 3}, {"-1", 3}, {"6", 6}, {"0", 0}, {"4294967295", 0}};
  for (const Case &c : cases) {
    view.setSequence(dAtoi(c.index));
    EXPECT_EQ(view.getAnimSeq(), c.stored) << c.index;
  }
}

TEST_F(PlayerViewTest, DraggingTurnsAndZoomsWithinTheModelsReach)
{
  GuiPlayerView view;
  view.setPlayerModel("shapes/character/character.dts", "red");
  ASSERT_NE(view.getModel(), nullptr);
  EXPECT_EQ(view.getWeapon(), nullptr) << "no weapon shapes ship: the model stays unarmed";
  const F32 radius = view.getModel()->getShape()->radius;
  EXPECT_FLOAT_EQ(view.getMinDistance(), radius);

  // Right button: zoom by a hundredth of a unit a pixel, at most 5 away.
  view.onRightMouseDown(at(100, 100));
  EXPECT_EQ(view.getMouseMode(), GuiPlayerView::Zooming);
  view.onMouseDragged(at(100, 900)); // the left-button drag does nothing while zooming
  EXPECT_FLOAT_EQ(view.getPitch(), 0.0f);
  view.onRightMouseDragged(at(100, 1100));
  CameraQuery query;
  ASSERT_TRUE(view.processCameraQuery(&query));
  EXPECT_FLOAT_EQ(view.getDistance(), 5.0f);
  view.onRightMouseDragged(at(100, -2000));
  view.processCameraQuery(&query);
  EXPECT_FLOAT_EQ(view.getDistance(), radius);
  view.onRightMouseUp(at(0, 0));
  EXPECT_EQ(view.getMouseMode(), GuiPlayerView::None);
  EXPECT_FLOAT_EQ(query.fov, 0.8975714f);
  EXPECT_FLOAT_EQ(query.nearPlane, 0.1f);
  // The camera looks at the shape's centre from the distance.
  const Point3F centre = view.getModel()->getShape()->center;
  EXPECT_NEAR((query.cameraMatrix.getPosition() - centre).len(), radius, 1e-4f);
}

TEST_F(PlayerViewTest, NamesTooLongForTheBuffersAreRefused)
{
  GuiPlayerView view;
  LineCapture lines;
  view.setPlayerModel(std::string(400, 'm').c_str(), "red");
  EXPECT_EQ(view.getModel(), nullptr);
  EXPECT_TRUE(lines.mentions("GuiPlayerView::setPlayerModel"));
  // A skin name far past any buffer leaves the model on its own textures.
  view.setPlayerModel("shapes/character/character.dts", std::string(2000, 's').c_str());
  EXPECT_NE(view.getModel(), nullptr);
  Con::evaluate("new GuiPlayerView(PV); PV.setModel(\"nothing_here\", \"red\"); PV.setSeq(2); PV.delete();", false,
                nullptr);
  EXPECT_TRUE(lines.mentions("shapes/nothing_here.dts"));
}
