// What game/Main fills in for the task dialogs: a dialog's record keeps the
// HUD image that replaces its task image, and loading it makes that image
// again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/sim/simBase.h"
#include "game/Task/taskDlgData.h"
#include "game/UI/HUD/kvItemBase.h"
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
  const std::string path = ::testing::TempDir() + "taskImage.bin";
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
