// The task listener on the client end of an in-process pair: a dialog about
// a server object reaches the script with the object's ghost once that has
// arrived; a dialog whose object never reaches the client gives up.
#include <memory>

#include "game/Task/kvTaskDlgMsg.h"
#include "game/Task/taskDlgData.h"
#include "game/Task/taskListener.h"
#include "game/Task/taskManager.h"
#include "objTestEnv.h"
#include "support/consoleRecorder.h"

using namespace KVG;

class TaskDialogTest : public PairTest {
protected:
  void SetUp() override
  {
    PairTest::SetUp();
    mTasks = std::make_unique<TaskManager>();
    mTasks->Build(false);
    evalScript("$dlgObj = \"\"; function TaskListener::HandleTaskDlgMsg(%this, %data, %obj) {"
               "  $dlgObj = %obj; %data.delete(); }");
  }
  void TearDown() override
  {
    mTasks->Shutdown();
    mTasks.reset();
    PairTest::TearDown();
  }

  // A dialog naming the object by its server id only, as a loaded one does.
  KVTaskDlgMsg *dialogAbout(SimObject *object)
  {
    auto *msg = new KVTaskDlgMsg;
    msg->incRef();
    msg->SetTargetId(object->getId());
    msg->SetDialogData(&mData);
    return msg;
  }

  std::unique_ptr<TaskManager> mTasks;
  KVTaskDlgData mData;
};

TEST_F(TaskDialogTest, ADialogWaitsForItsObjectsGhost)
{
  TaskListener *listener = mTasks->GetListener();
  ASSERT_TRUE(listener);
  TestObj *farm = makeObject();
  connectLocal();
  ASSERT_EQ(ghostOf(farm), nullptr);
  KVTaskDlgMsg *dialog = dialogAbout(farm);
  EXPECT_TRUE(dialog->HasTarget());
  EXPECT_TRUE(dialog->TargetExists());
  EXPECT_FALSE(listener->HandleTaskMsg(dialog)) << "no ghost yet: tried again later";
  EXPECT_TRUE(pumpUntil([&] { return ghostOf(farm) != nullptr; }));
  EXPECT_TRUE(listener->HandleTaskMsg(dialog));
  EXPECT_EQ(evalScript("return $dlgObj;"), std::to_string(ghostOf(farm)->getId()));
  dialog->decRef();
}

TEST_F(TaskDialogTest, ADialogWhoseObjectNeverArrivesGivesUpAtTheHundredAndFirstTry)
{
  TaskListener *listener = mTasks->GetListener();
  ASSERT_TRUE(listener);
  // A game object that is not ghostable.
  auto *hidden = new KVGameObj;
  ASSERT_TRUE(hidden->registerObject());
  connectLocal();
  pump();
  KVTaskDlgMsg *dialog = dialogAbout(hidden);
  ConsoleRecorder lines;
  for (S32 i = 0; i < 100; ++i)
    ASSERT_FALSE(listener->HandleTaskMsg(dialog)) << "try " << i + 1;
  listener->SetReady(false);
  EXPECT_TRUE(listener->HandleTaskMsg(dialog));
  EXPECT_TRUE(listener->IsReady()) << "the script may take the next dialog";
  EXPECT_TRUE(lines.has("!*!* Task Dialog Receive Error. Task Dialog Object Not Found On Client!"));
  EXPECT_EQ(evalScript("return $dlgObj;"), "");
  dialog->decRef();
  hidden->deleteObject();
}
