// The control tree: re-fitting, minimum extent, hit testing through
// modal and non-modal controls and layers, failed wakes, ".gui" writing.
#include "core/memStream.h"
#include "guiTestUtil.h"

// Counts the notifications a resize sends.
class GuiRecordCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(GuiRecordCtrl);
  // Counted apart: parentResizes for news from above, childResizes for news from below.
  S32 parentResizes = 0, childResizes = 0;
  // Counts and then passes the call on, so that the control is still re-fitted like an ordinary
  // one.
  void parentResized(const Point2I &o, const Point2I &n) override
  {
    parentResizes++;
    Parent::parentResized(o, n);
  }
  void childResized(GuiControl *) override { childResizes++; }
};
IMPLEMENT_CONOBJECT(GuiRecordCtrl);

// A control whose wake always fails.
class GuiFailWakeCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(GuiFailWakeCtrl);
  // False reports a failed wake to the caller, GuiControl::awaken.
  bool onWake() override { return false; }
};
IMPLEMENT_CONOBJECT(GuiFailWakeCtrl);

// Without a profile name none is set here, and the control is left to pick its own. Given a parent
// that is awake, the control wakes as it is added, so profile and bounds are set before that.
static GuiControl *makeControl(const RectI &bounds, const char *profile = nullptr, GuiControl *parent = nullptr)
{
  GuiControl *control = new GuiControl;
  EXPECT_TRUE(control->registerObject());
  if (profile)
    control->setDataField(StringTable->insert("Profile"), nullptr, profile);
  control->setBoundsDirect(bounds);
  if (parent)
    parent->addObject(control);
  return control;
}

class GuiControlTest : public GuiTest {};

TEST_F(GuiControlTest, ChildrenRefitByTheirSizingModes)
{
  struct Case {
    const char *mode;
    S32 x, width;      // child before
    S32 from, to;      // parent widths
    S32 wantX, wantWidth;
  };
  // The parent grows by 224, which "width" adds to the width (200 + 224 = 424) and "left" to the
  // position (100 + 224 = 324). For "relative" both edges are scaled and cut to whole numbers, and
  // the width is their distance, 555 - 129 = 426. In the second "center" case (100 - 101) >> 1
  // gives -1, where a division by 2 would give 0.
  const Case cases[] = {
      {"right", 100, 200, 800, 1024, 100, 200},
      {"width", 100, 200, 800, 1024, 100, 424},
      {"left", 100, 200, 800, 1024, 324, 200},
      {"center", 10, 101, 200, 300, 99, 101}, // (300 - 101) >> 1
      {"center", 10, 101, 200, 100, -1, 101}, // arithmetic shift of -1
      // 101 * 1024 / 800 = 129.28, 434 * 1024 / 800 = 555.52
      {"relative", 101, 333, 800, 1024, 129, 426},
      {"relative", 101, 333, 0, 1024, 101, 333}, // nothing from a zero parent
  };
  for (const Case &c : cases) {
    GuiControl *parent = makeControl(RectI(0, 0, c.from, 600));
    GuiControl *child = makeControl(RectI(c.x, 5, c.width, 20), nullptr, parent);
    child->setDataField(StringTable->insert("HorizSizing"), nullptr, c.mode);
    // Called directly with both sizes. The parent itself keeps its old width, so the result has to
    // come from the arguments.
    child->parentResized(Point2I(c.from, 600), Point2I(c.to, 600));
    EXPECT_EQ(child->getPosition().x, c.wantX) << c.mode << " " << c.from << " -> " << c.to;
    EXPECT_EQ(child->getExtent().x, c.wantWidth) << c.mode << " " << c.from << " -> " << c.to;
    // The heights passed are equal, so nothing may move vertically.
    EXPECT_EQ(child->getPosition().y, 5);
    // Takes the child along, so each case starts with a new pair.
    parent->deleteObject();
  }
}

TEST_F(GuiControlTest, ARelativeControlReturnsExactlyAfterAResizeAndItsReverse)
{
  GuiControl *parent = makeControl(RectI(0, 0, 800, 600));
  // Odd numbers, so that scaling leaves fractions: 101 * 1024 / 800 is 129.28. Round values could
  // pass even if the remainders were lost.
  const RectI start(101, 77, 333, 211);
  GuiControl *child = makeControl(start, nullptr, parent);
  child->setDataField(StringTable->insert("HorizSizing"), nullptr, "relative");
  child->setDataField(StringTable->insert("VertSizing"), nullptr, "relative");
  // Each size is reached from the one before, so a fraction dropped at any step would carry into
  // the next. Only the bounds after the final return to 800 by 600 are compared.
  const Point2I sizes[] = {{1024, 768}, {800, 600}, {1280, 1024}, {640, 480}, {800, 600}};
  for (const Point2I &size : sizes)
    parent->resize(Point2I(0, 0), size);
  EXPECT_EQ(child->getPosition(), start.point);
  EXPECT_EQ(child->getExtent(), start.extent);
  // The remainders are fields: a control written and read keeps them.
  parent->resize(Point2I(0, 0), Point2I(1024, 768));
  // At 1024 by 768 the position is no whole number, so at least one remainder must differ from
  // zero.
  EXPECT_STRNE(child->getDataField(StringTable->insert("resizingOffset"), nullptr), "0 0 0 0");
}

TEST_F(GuiControlTest, ResizeHoldsTheMinimumAndAMoveNotifiesNobody)
{
  GuiControl *parent = new GuiRecordCtrl;
  ASSERT_TRUE(parent->registerObject());
  GuiRecordCtrl *child = new GuiRecordCtrl;
  ASSERT_TRUE(child->registerObject());
  parent->addObject(child);
  GuiRecordCtrl *grandchild = new GuiRecordCtrl;
  ASSERT_TRUE(grandchild->registerObject());
  child->addObject(grandchild);
  child->setMinExtent(Point2I(30, 20));

  // The requested 10 by 10 is raised to the minimum of 30 by 20. As the extent changes, the level
  // below and the level above each hear of it once.
  child->resize(Point2I(5, 6), Point2I(10, 10));
  EXPECT_EQ(child->getExtent(), Point2I(30, 20));
  EXPECT_EQ(grandchild->parentResizes, 1);
  EXPECT_EQ(static_cast<GuiRecordCtrl *>(parent)->childResizes, 1);

  child->resize(Point2I(50, 60), Point2I(1, 1)); // clamps to the same extent: only moves
  // The new position is taken although the requested extent was not.
  EXPECT_EQ(child->getPosition(), Point2I(50, 60));
  EXPECT_EQ(grandchild->parentResizes, 1);
  EXPECT_EQ(static_cast<GuiRecordCtrl *>(parent)->childResizes, 1);
  parent->deleteObject();
}

TEST_F(GuiControlTest, HitsPassThroughControlsWhoseProfileIsNotModal)
{
  GuiControl *root = makeControl(RectI(0, 0, 200, 200), "ModalProfile");
  GuiControl *lower = makeControl(RectI(10, 10, 100, 100), "ModalProfile", root);
  // Overlaps lower between 50 and 110 on both axes and is added after it, so it would be asked
  // first if its profile were modal.
  GuiControl *upper = makeControl(RectI(50, 50, 100, 100), "GuiDefaultProfile", root);
  mCanvas->setContent(root);
  EXPECT_EQ(root->findHitControl(Point2I(60, 60)), lower);   // under both
  EXPECT_EQ(root->findHitControl(Point2I(140, 140)), root);  // only the non-modal one
  EXPECT_EQ(root->findHitControl(Point2I(5, 5)), root);
  // With a modal profile the same point now finds upper, which shows that only the profile had let
  // the hit through.
  upper->setControlProfile(find<GuiControlProfile>("ModalProfile"));
  EXPECT_EQ(root->findHitControl(Point2I(60, 60)), upper);
  upper->setVisible(false);
  EXPECT_EQ(root->findHitControl(Point2I(60, 60)), lower);
}

TEST_F(GuiControlTest, HitsGoThroughANonModalDialogToTheContentBelow)
{
  GuiControl *content = makeControl(RectI(0, 0, 800, 600), "ModalProfile");
  GuiControl *button = makeControl(RectI(100, 100, 50, 50), "ModalProfile", content);
  // Covers the whole canvas, so each hit below the dialog has to pass through it.
  GuiControl *dialog = makeControl(RectI(0, 0, 800, 600), "GuiDefaultProfile");
  GuiControl *panel = makeControl(RectI(300, 300, 50, 50), "ModalProfile", dialog);
  mCanvas->setContent(content);
  mCanvas->pushDialog(dialog, 1);
  EXPECT_EQ(mCanvas->findHitControl(Point2I(110, 110)), button);
  // A non-modal dialog gives up only its own area; its modal children are still found.
  EXPECT_EQ(mCanvas->findHitControl(Point2I(310, 310)), panel);
  // Only layers up to 0: the dialog is not asked.
  EXPECT_EQ(mCanvas->findHitControl(Point2I(310, 310), 0), content);
  dialog->setControlProfile(find<GuiControlProfile>("ModalProfile"));
  // Once modal, the dialog keeps the hit for itself, and the button below can no longer be
  // reached.
  EXPECT_EQ(mCanvas->findHitControl(Point2I(110, 110)), dialog);
}

TEST_F(GuiControlTest, AFailedWakeLeavesTheControlAsleepInItsPlace)
{
  GuiControl *content = makeControl(RectI(0, 0, 800, 600));
  GuiFailWakeCtrl *failing = new GuiFailWakeCtrl;
  ASSERT_TRUE(failing->registerObjectWithName("FailingCtrl"));
  content->addObject(failing);
  mCanvas->setContent(content);
  // A child that fails does not stop its parent from waking.
  EXPECT_TRUE(content->isAwake());
  EXPECT_FALSE(failing->isAwake());
  // The failed control is not removed from the tree either.
  EXPECT_EQ(failing->getGroup(), content);
  EXPECT_TRUE(printed("GuiControl::awaken: failed onWake for obj: FailingCtrl"));
  // Added later to an awake parent: the same.
  GuiFailWakeCtrl *late = new GuiFailWakeCtrl;
  ASSERT_TRUE(late->registerObject());
  // Adding to an awake parent tries the wake at once, so the failure happens inside this call.
  content->addObject(late);
  EXPECT_EQ(late->getGroup(), content);
  // The object is still registered under its id, so the failure did not delete it.
  EXPECT_EQ(Sim::findObjectById(late->getId()), late);
}

TEST_F(GuiControlTest, DeletedProfilesAndControlsLeaveNoDanglingReferences)
{
  // The control refers to the doomed profile twice, as its profile and as its tooltip profile, and
  // both references have to be cleared.
  eval("new GuiControlProfile(DoomedProfile) { modal = true; };"
       "new GuiControl(DoomedLayer) { Profile = \"ModalProfile\";"
       "  new GuiControl(DoomedCtrl) { Profile = \"DoomedProfile\"; tooltipprofile = \"DoomedProfile\";"
       "    Accelerator = \"ctrl d\"; Command = \"$doomed++;\"; }; };");
  GuiControl *control = find<GuiControl>("DoomedCtrl");
  mCanvas->pushDialog(find<GuiControl>("DoomedLayer"), 1);
  ASSERT_EQ(mCanvas->getAcceleratorMap().size(), 1);
  // Deleted while the control is awake and using it, which is the hard case for the references.
  find<GuiControlProfile>("DoomedProfile")->deleteObject();
  EXPECT_EQ(control->getControlProfile(), nullptr);
  EXPECT_EQ(control->mTooltipProfile.getObject(), nullptr);
  control->deleteObject(); // sleeps without the profile
  // The map holds pointers to controls, so the entry has to go with its control; otherwise the key
  // press below would reach a deleted object.
  EXPECT_EQ(mCanvas->getAcceleratorMap().size(), 0);
  EXPECT_FALSE(key(KeyCode::LetterA + 3, InputAction::Make, InputModifier::LCtrl));
}

TEST_F(GuiControlTest, ClassNamesPickTheirProfile)
{
  char name[64];
  // The name is cut where "Ctrl" begins, and "Profile" is put there, so the X after it is lost in
  // the third case. "GuiControl" does not contain "Ctrl", and "Profile" is simply added.
  const std::pair<const char *, const char *> cases[] = {
      {"GuiButtonCtrl", "GuiButtonProfile"},
      {"GuiControl", "GuiControlProfile"},
      {"GuiTextEditCtrlX", "GuiTextEditProfile"},
  };
  for (const auto &[className, profile] : cases) {
    GuiControl::classProfileName(className, name, sizeof(name));
    EXPECT_STREQ(name, profile);
  }
  // Created before the control, so that it can be found by the class name when the control looks
  // for its profile.
  eval("new GuiControlProfile(GuiRecordProfile);");
  GuiRecordCtrl *control = new GuiRecordCtrl;
  ASSERT_TRUE(control->registerObject());
  mCanvas->setContent(control);
  EXPECT_EQ(control->mProfile, find<GuiControlProfile>("GuiRecordProfile"));
  // The child does not take over its parent's profile; with none of its own it gets the default
  // one.
  EXPECT_EQ(makeControl(RectI(0, 0, 10, 10), nullptr, control)->mProfile, find<GuiControlProfile>("GuiDefaultProfile"));
  find<GuiControlProfile>("GuiRecordProfile")->deleteObject();
}

TEST_F(GuiControlTest, ClearedChildrenGoBackToGuiGroup)
{
  eval("new GuiControl(ClearParent) { new GuiControl(ClearA); new GuiControl(ClearB); };");
  GuiControl *parent = find<GuiControl>("ClearParent");
  ASSERT_NE(parent, nullptr);
  ASSERT_EQ(parent->size(), 2u);
  eval("ClearParent.clearGuiControls();");
  EXPECT_EQ(parent->size(), 0u);
  for (const char *name : {"ClearA", "ClearB"}) {
    // Still found by name: clearing moves the children and does not delete them.
    GuiControl *child = find<GuiControl>(name);
    ASSERT_NE(child, nullptr) << name;
    EXPECT_EQ(child->getGroup(), Sim::getGuiGroup()) << name;
  }
}

// Returns the text a control writes for itself and its children. The tree has to fit into the
// 65536 bytes of the buffer. Only the bytes up to the stream position count, so a control that
// writes nothing gives an empty string.
static std::string written(GuiControl *control)
{
  std::vector<char> buffer(1 << 16);
  MemStream stream(U32(buffer.size()), buffer.data());
  control->write(stream, 0);
  return std::string(buffer.data(), stream.getPosition());
}

TEST_F(GuiControlTest, AGuiFileReadBackWritesTheSameTree)
{
  eval("new GuiControl(SaveRoot) { Profile = \"ModalProfile\"; HorizSizing = \"relative\"; Position = \"3 4\";"
       "  Extent = \"300 200\"; Command = \"echo(1);\"; tooltip = \"Root tip\";"
       "  new GuiControl(SaveChild) { VertSizing = \"center\"; Extent = \"20 10\"; Accelerator = \"ctrl a\";"
       "    new GuiControl() { Visible = \"0\"; }; };"
       "  new GuiControl(SaveSkipped) { canSave = \"0\"; new GuiControl(SaveSkippedChild); };"
       "};");
  GuiControl *root = find<GuiControl>("SaveRoot");
  ASSERT_NE(root, nullptr);
  const std::string first = written(root);
  EXPECT_NE(first.find("new GuiControl(SaveRoot) {\r\n"), std::string::npos) << first;
  EXPECT_NE(first.find("   new GuiControl(SaveChild) {\r\n"), std::string::npos) << first;
  // Each level is indented by three spaces: the unnamed control stands at six and its fields at
  // nine.
  EXPECT_NE(first.find("         Visible = \"0\";\r\n"), std::string::npos) << first;
  EXPECT_EQ(first.find("SaveSkipped"), std::string::npos) << "a control that cannot save, with its children";
  // Empty even when written on its own: the child is held back by its parent's canSave, not by a
  // setting of its own.
  EXPECT_EQ(written(find<GuiControl>("SaveSkippedChild")), "");

  // The old tree has to go before the text runs, as the new one uses the same names and find()
  // must not return an old object.
  root->deleteObject();
  eval(first);
  GuiControl *again = find<GuiControl>("SaveRoot");
  ASSERT_NE(again, nullptr);
  // Comparing the whole text covers the fields that are not checked one by one, such as the sizing
  // modes and the tooltip.
  EXPECT_EQ(written(again), first);
  EXPECT_EQ(again->getPosition(), Point2I(3, 4));
  // One child instead of the two created above, since SaveSkipped never reached the text.
  EXPECT_EQ(again->size(), 1u);
}

