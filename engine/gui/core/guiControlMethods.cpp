// The script methods of GuiControl.
#include "console/core/consoleRegistration.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"

namespace {

// The text lives in a console return buffer, so callers pass it straight back to script and free
// nothing. Two S32 values need at most 11 characters each, plus the space and the terminator, 24
// bytes in all, so 32 is enough.
char *pointText(S32 x, S32 y)
{
  char *buffer = Con::getReturnBuffer(32);
  dSprintf(buffer, 32, "%d %d", x, y);
  return buffer;
}

// An unknown name and an object that is not a GuiControl both give null, so callers need just one
// test.
GuiControl *findControl(const char *name) { return dynamic_cast<GuiControl *>(Sim::findObject(name)); }

} // namespace

// The argument counts include the method name and the object, so the first script argument is
// argv[2].
ConsoleMethod(GuiControl, setCanSave, void, 3, 3, "") { object->mCanSave = dAtob(argv[2]); }

ConsoleMethod(GuiControl, pointInControl, bool, 4, 4, "")
{
  return object->pointInControl(Point2I(dAtoi(argv[2]), dAtoi(argv[3])));
}

ConsoleMethod(GuiControl, addGuiControl, void, 3, 3, "")
{
  if (GuiControl *child = findControl(argv[2]))
    object->addObject(child);
}

ConsoleMethod(GuiControl, addGuiControlFirst, void, 3, 3, "")
{
  GuiControl *child = findControl(argv[2]);
  if (!child)
    return;
  object->addObject(child);
  // The group test confirms that the add took effect before the order is touched. With a single
  // child there is nothing to move in front of.
  if (child->getGroup() == object && object->size() > 1)
    object->reorderObject(child, object->at(0));
}

// Removed children go back to "GuiGroup", where every control outside a
// tree lives.
ConsoleMethod(GuiControl, clearGuiControls, void, 2, 2, "")
{
  // Index 0 is taken on each pass because removal shortens the list; counting an index upward
  // would skip children.
  while (object->size()) {
    SimObject *child = object->at(0);
    object->removeObject(child);
    Sim::getGuiGroup()->addObject(child);
  }
}

ConsoleMethod(GuiControl, reorderChild, void, 4, 4, "")
{
  // Both arguments are read as numeric ids. If either does not resolve to a GuiControl, the order
  // stays as it is.
  GuiControl *child = dynamic_cast<GuiControl *>(Sim::findObjectById(SimObjectId(dAtoi(argv[2]))));
  GuiControl *target = dynamic_cast<GuiControl *>(Sim::findObjectById(SimObjectId(dAtoi(argv[3]))));
  if (child && target)
    object->reorderObject(child, target);
}

ConsoleMethod(GuiControl, getChild, S32, 3, 3, "")
{
  // Looks the child up by name and returns its id, with 0 standing for no match.
  SimObject *child = object->findObjectByName(argv[2]);
  return child ? S32(child->getId()) : 0;
}

ConsoleMethod(GuiControl, getParent, S32, 2, 2, "")
{
  GuiControl *parent = object->getParent();
  return parent ? S32(parent->getId()) : 0;
}

ConsoleMethod(GuiControl, setValue, void, 3, 3, "") { object->setScriptValue(argv[2]); }

ConsoleMethod(GuiControl, getValue, const char *, 2, 2, "")
{
  const char *value = object->getScriptValue();
  // Script gets an empty string in place of a null pointer.
  return value ? value : "";
}

ConsoleMethod(GuiControl, setActive, void, 3, 3, "") { object->setActive(dAtob(argv[2])); }
ConsoleMethod(GuiControl, isActive, bool, 2, 2, "") { return object->isActive(); }
ConsoleMethod(GuiControl, setVisible, void, 3, 3, "") { object->setVisible(dAtob(argv[2])); }
ConsoleMethod(GuiControl, makeFirstResponder, void, 3, 3, "") { object->makeFirstResponder(dAtob(argv[2])); }
ConsoleMethod(GuiControl, isVisible, bool, 2, 2, "") { return object->isVisible(); }
ConsoleMethod(GuiControl, isAwake, bool, 2, 2, "") { return object->isAwake(); }

ConsoleMethod(GuiControl, setProfile, void, 3, 3, "")
{
  // A name that is not a GuiControlProfile leaves the current profile in place.
  if (GuiControlProfile *profile = dynamic_cast<GuiControlProfile *>(Sim::findObject(argv[2])))
    object->setControlProfile(profile);
}

ConsoleMethod(GuiControl, resize, void, 6, 6, "")
{
  // The first two numbers are the new position, the last two the new extent.
  object->resize(Point2I(dAtoi(argv[2]), dAtoi(argv[3])), Point2I(dAtoi(argv[4]), dAtoi(argv[5])));
}

ConsoleMethod(GuiControl, getPosition, const char *, 2, 2, "")
{
  return pointText(object->getPosition().x, object->getPosition().y);
}

ConsoleMethod(GuiControl, getCenter, const char *, 2, 2, "")
{
  const RectI &b = object->getBounds();
  // The centre is in the same coordinates as the bounds, and halves round down: position 10 with
  // extent 25 gives 10 + 12 = 22.
  return pointText(b.point.x + b.extent.x / 2, b.point.y + b.extent.y / 2);
}

ConsoleMethod(GuiControl, setCenter, void, 4, 4, "")
{
  const Point2I &e = object->getExtent();
  // Halves the extent the same way as getCenter, so the two agree: centre 22 with extent 25 gives
  // position 22 - 12 = 10.
  object->setPosition(Point2I(dAtoi(argv[2]) - e.x / 2, dAtoi(argv[3]) - e.y / 2));
}

ConsoleMethod(GuiControl, getGlobalCenter, const char *, 2, 2, "")
{
  // The control's own origin, converted to global coordinates, is its top left corner on the
  // canvas; half the extent is then added to reach the centre.
  const Point2I global = object->localToGlobalCoord(Point2I(0, 0));
  return pointText(global.x + object->getExtent().x / 2, global.y + object->getExtent().y / 2);
}

ConsoleMethod(GuiControl, getGlobalPosition, const char *, 2, 2, "")
{
  const Point2I global = object->localToGlobalCoord(Point2I(0, 0));
  return pointText(global.x, global.y);
}

ConsoleMethod(GuiControl, setPositionGlobal, void, 4, 4, "")
{
  const Point2I global = object->localToGlobalCoord(Point2I(0, 0));
  const Point2I want(dAtoi(argv[2]), dAtoi(argv[3]));
  // Moves by the difference between wanted and present global place, so the parent's offset need
  // not be known. At local 10 and global 110, a wanted global 150 gives local 10 + 40 = 50.
  object->setPositionDirect(object->getPosition() + (want - global));
}

ConsoleMethod(GuiControl, setPosition, void, 4, 4, "")
{
  object->setPositionDirect(Point2I(dAtoi(argv[2]), dAtoi(argv[3])));
}

ConsoleMethod(GuiControl, getExtent, const char *, 2, 2, "")
{
  return pointText(object->getExtent().x, object->getExtent().y);
}

ConsoleMethod(GuiControl, setExtent, void, 4, 4, "") { object->setExtent(Point2I(dAtoi(argv[2]), dAtoi(argv[3]))); }

ConsoleMethod(GuiControl, getMinExtent, const char *, 2, 2, "")
{
  return pointText(object->getMinExtent().x, object->getMinExtent().y);
}

// Goes through setFirstResponderSelf, so a sleeping or hidden control, or one whose profile takes
// no key focus, is refused.
ConsoleMethod(GuiControl, setFirstResponder, void, 2, 2, "") { object->setFirstResponderSelf(); }
