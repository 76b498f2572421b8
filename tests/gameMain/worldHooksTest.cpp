// What game/Main fills in for the task dialogs: a dialog's record keeps the
// HUD image that replaces its task image, and loading it makes that image
// again, in a saved game the scripts write too. And the editor's camera the
// lighting's relight filter measures from.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "editor/editTSCtrl.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Task/taskDlgData.h"
#include "lightingSystem/lightInfo.h"
#include "game/HUD/kvItemBase.h"
#include "src/kvg/FileStream.h"
#include "../gamebase/gameBaseTestEnv.h"

using namespace KVG;

class TaskImageRecord : public GameSimTest {};

TEST_F(TaskImageRecord, ADialogsImageComesBackWithItsRectangle)
{
  ASSERT_TRUE(gTaskImageHooks.isImage && gTaskImageHooks.save && gTaskImageHooks.remove && gTaskImageHooks.load);
  auto *image = new KVImage;
  ASSERT_TRUE(image->registerObject());
  image->resize(Point2I(12, 34), Point2I(56, 78));
  image->SetIcon("hud/questIcon");
  KVTaskDlgData dialog;
  dialog.mImage = S32(image->getId());
  dialog.mAlertType = 3;
  const std::string path = std::filesystem::current_path().string() + "/taskImage.bin";
  {
    KVG::FileStream out(KVString(path.c_str()), KVG::FileStream::Write);
    ASSERT_TRUE(dialog.Save(out));
    ASSERT_TRUE(out.Close());
  }
  KVTaskDlgData loaded;
  {
    KVG::FileStream in(KVString(path.c_str()), KVG::FileStream::Read);
    ASSERT_TRUE(loaded.Load(in));
  }
  EXPECT_EQ(loaded.mAlertType, 3) << "the fields after the image read on";
  auto *copy = dynamic_cast<KVImage *>(Sim::findObjectById(SimObjectId(loaded.mImage)));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, image);
  const SimObjectId copyId = copy->getId();
  EXPECT_EQ(copy->getPosition(), Point2I(12, 34));
  EXPECT_EQ(copy->getExtent(), Point2I(56, 78));
  EXPECT_STREQ(copy->GetIcon(), "hud/questIcon");

  // A dialog without a live image writes none; loading it drops the one
  // it had.
  image->deleteObject();
  {
    KVG::FileStream out(KVString(path.c_str()), KVG::FileStream::Write);
    ASSERT_TRUE(dialog.Save(out));
    ASSERT_TRUE(out.Close());
  }
  {
    KVG::FileStream in(KVString(path.c_str()), KVG::FileStream::Read);
    ASSERT_TRUE(loaded.Load(in));
  }
  EXPECT_EQ(loaded.mImage, 0);
  EXPECT_EQ(Sim::findObjectById(copyId), nullptr);
  std::remove(path.c_str());
}

// A dialog a script keeps open goes into the saved game it writes, its
// image with it; a record cut short loads no dialog.
TEST_F(TaskImageRecord, AScriptSavesAnOpenDialogWithItsImage)
{
  const std::string path = std::filesystem::current_path().string() + "/openDialog.sav";
  Con::evaluate("$T::image = new KVImage() { position = \"4 2\"; extent = \"24 24\"; };"
                "$T::dialog = new KVTaskDlgData() { image = $T::image; dlgDataId = 7; };");
  ASSERT_TRUE(KVSaveManager::StartSave(path.c_str(), false, 0));
  EXPECT_TRUE(dAtob(Con::evaluate("return kvgSaveTaskDialog($T::dialog);")));
  EXPECT_FALSE(dAtob(Con::evaluate("return kvgSaveTaskDialog($T::image);"))) << "an image is no dialog";
  KVSaveManager::GetSaveStream()->WriteInt(5);
  ASSERT_TRUE(KVSaveManager::StopSave());

  ASSERT_TRUE(KVSaveManager::StartLoad(path.c_str(), false, 0));
  auto *loaded = dynamic_cast<KVTaskDlgData *>(Sim::findObject(Con::evaluate("return kvgLoadTaskDialog();")));
  EXPECT_EQ(KVSaveManager::GetLoadStream()->ReadInt(), 5) << "what is saved after the dialog reads on";
  KVSaveManager::StopLoad();
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(dAtoi(Con::evaluate("return $T::dialog;")), S32(loaded->getId()));
  EXPECT_EQ(loaded->mDlgDataId, 7);
  auto *image = dynamic_cast<KVImage *>(Sim::findObjectById(SimObjectId(loaded->mImage)));
  ASSERT_NE(image, nullptr);
  EXPECT_NE(S32(image->getId()), dAtoi(Con::evaluate("return $T::image;")));
  EXPECT_EQ(image->getPosition(), Point2I(4, 2));
  EXPECT_EQ(image->getExtent(), Point2I(24, 24));

  // Cut inside the image's names: no dialog.
  {
    KVG::FileStream out(KVString(path.c_str()), KVG::FileStream::Write);
    for (int i = 0; i < 4; i++)
      out.WriteInt(0);
    out.WriteByte(1);
    out.WriteByte(1);
    ASSERT_TRUE(out.Close());
  }
  ASSERT_TRUE(KVSaveManager::StartLoad(path.c_str(), false, 0));
  EXPECT_STREQ(Con::evaluate("return kvgLoadTaskDialog();"), "0");
  KVSaveManager::StopLoad();
  Con::evaluate("$T::dialog.delete(); $T::image.delete();");
  image->deleteObject();
  loaded->deleteObject();
  std::remove(path.c_str());
}

// The relight filter measures from the world editor view's camera, which
// game/Main hands the lighting, and outlines through the world editor.
TEST(EditorLightingHooks, TheRelightFilterMeasuresFromTheEditorCamera)
{
  ASSERT_TRUE(lightingHooks().editorCameraPosition && lightingHooks().editorDrawBox);
  const Point3F savedCamera = EditTSCtrl::smCamPos;
  const LightingPrefs savedPrefs = gLightingPrefs;
  gLightingPrefs.filterRelight = true;
  gLightingPrefs.filterRelightByDistance = true;
  gLightingPrefs.filterRelightByDistanceRadius = 160.0f;
  // A hall within the radius of the camera, beyond it from the world origin.
  const Box3F hall(Point3F(-100, -250, 60), Point3F(-80, -230, 80));
  EditTSCtrl::smCamPos.set(-94.7f, -200.0f, 77.2f);
  EXPECT_TRUE(RelightFilter::isValid(hall, false));
  EditTSCtrl::smCamPos.set(0, 0, 0);
  EXPECT_FALSE(RelightFilter::isValid(hall, false));
  EditTSCtrl::smCamPos = savedCamera;
  gLightingPrefs = savedPrefs;
}
