/*
 * Brings the console, resources and sim up once around the whole run, then gives each test its own
 * canvas. The input helpers fill an InputEvent and pass it straight to that canvas, so they work
 * only between SetUp and TearDown, while mCanvas is set.
 */
#include "guiTestUtil.h"

#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "platform/platform.h"

namespace {
class GuiEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    Con::init();
    ResManager::create();
    Sim::init();
  }
  void TearDown() override
  {
    // Reverse order of SetUp: the sim goes first, while the console and resources it was started
    // on still exist.
    Sim::shutdown();
    ResManager::destroy();
    Con::shutdown();
  }
};
// Registered during static initialisation, before the tests run. Googletest owns and deletes the
// object.
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
} // namespace

void GuiTest::SetUp()
{
  // Profiles without fonts or bitmaps: nothing here draws.
  eval("if (!isObject(GuiDefaultProfile)) new GuiControlProfile(GuiDefaultProfile) { fontType = \"\"; };"
       "if (!isObject(ModalProfile)) new GuiControlProfile(ModalProfile) { modal = true; };"
       "if (!isObject(TabProfile)) new GuiControlProfile(TabProfile) { modal = true; tab = true; canKeyFocus = true; };");
  mCanvas = new GuiCanvas;
  ASSERT_TRUE(mCanvas->registerObjectWithName("Canvas"));
  Canvas = mCanvas;
}

void GuiTest::TearDown()
{
  if (mCanvas)
    mCanvas->deleteObject();
  Canvas = nullptr;
  mCanvas = nullptr;
  // Controls left outside the canvas go with the test.
  SimGroup *group = Sim::getGuiGroup();
  // The size is read afresh each round, so a deletion that takes several members along does no
  // harm.
  while (group->size())
    group->at(group->size() - 1)->deleteObject();
}

std::string GuiTest::eval(const std::string &script) { return Con::evaluate(script.c_str()); }

bool GuiTest::printed(const std::string &text) const { return mConsole.mentions(text); }

bool GuiTest::key(U16 code, U8 action, U8 modifier)
{
  InputEvent event;
  event.deviceType = InputDevice::Keyboard;
  event.objectType = InputObject::Key;
  event.objectInstance = code;
  event.action = action;
  event.modifier = modifier;
  event.value = action == InputAction::Break ? 0.0f : 1.0f;
  return mCanvas->processInputEvent(&event);
}

bool GuiTest::button(U16 which, U8 action)
{
  InputEvent event;
  event.deviceType = InputDevice::Mouse;
  event.objectType = InputObject::Button;
  // Counts from zero: button(0, ...) sends FirstButton itself.
  event.objectInstance = U16(KeyCode::FirstButton + which);
  event.action = action;
  event.value = action == InputAction::Make ? 1.0f : 0.0f;
  return mCanvas->processInputEvent(&event);
}

// Axis events carry distances, not positions: with the cursor at (100, 100), moveTo(150, 105)
// sends 50, then 5.
bool GuiTest::moveTo(S32 x, S32 y)
{
  bool consumed = false;
  InputEvent event;
  event.deviceType = InputDevice::Mouse;
  event.objectType = InputObject::XAxis;
  event.value = F32(x - mCanvas->getCursorPos().x);
  consumed = mCanvas->processInputEvent(&event);
  event.objectType = InputObject::YAxis;
  event.value = F32(y - mCanvas->getCursorPos().y);
  // The call stands left of || so that the Y event is sent even when the X event was consumed.
  return mCanvas->processInputEvent(&event) || consumed;
}

bool GuiTest::wheel(F32 value)
{
  InputEvent event;
  event.deviceType = InputDevice::Mouse;
  event.objectType = InputObject::ZAxis;
  event.value = value;
  return mCanvas->processInputEvent(&event);
}

void GuiTest::advance(U32 milliseconds) { Platform::advanceTime(milliseconds); }
