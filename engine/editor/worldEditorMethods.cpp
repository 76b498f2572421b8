// The world editor's script methods.
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "editor/worldEditor.h"
#include "platform/platformFile.h"

#include <cstdio>
#include <string>

namespace {

// Yields null when the text names no object, or names one that is not a SceneObject, since
// dynamic_cast gives null in both cases. Select and unselect below pass that result straight on to
// the editor.
SceneObject *sceneObject(const char *text) { return dynamic_cast<SceneObject *>(Sim::findObject(text)); }

} // namespace

// The script's own arguments start at argv[2]. A maximum of 0 sets no upper limit, so one call can
// name several classes and the loop hands them over one at a time.
ConsoleMethod(WorldEditor, ignoreObjClass, void, 3, 0, "(class names...)")
{
  for (S32 i = 2; i < argc; i++)
    object->ignoreObjClass(argv[i]);
}

ConsoleMethod(WorldEditor, clearIgnoreList, void, 2, 2, "") { object->clearIgnoreList(); }

// Undo and redo are one operation with the lists swapped: the first list passed is the source, the
// second receives the reverse step.
ConsoleMethod(WorldEditor, undo, void, 2, 2, "") { object->processUndo(object->undoList(), object->redoList()); }

ConsoleMethod(WorldEditor, redo, void, 2, 2, "") { object->processUndo(object->redoList(), object->undoList()); }

ConsoleMethod(WorldEditor, onCreateMyObj, void, 3, 3, "(object)") { object->onCreateMyObj(Sim::findObject(argv[2])); }

ConsoleMethod(WorldEditor, clearSelection, void, 2, 2, "") { object->clearSelection(); }

ConsoleMethod(WorldEditor, selectObject, void, 3, 3, "(object)") { object->selectObject(sceneObject(argv[2])); }

ConsoleMethod(WorldEditor, unselectObject, void, 3, 3, "(object)") { object->unselectObject(sceneObject(argv[2])); }

ConsoleMethod(WorldEditor, getSelectionSize, S32, 2, 2, "") { return object->selection().size(); }

// Valid indices run from 0 to size - 1. Anything else logs an error and returns -1, so a script
// should test for -1 before using the result as an object id.
ConsoleMethod(WorldEditor, getSelectedObject, S32, 3, 3, "(index)")
{
  const S32 index = dAtoi(argv[2]);
  if (index < 0 || index >= object->selection().size()) {
    Con::errorf("WorldEditor::getSelectedObject: invalid object index");
    return -1;
  }
  return S32(object->selection()[index]->getId());
}

ConsoleMethod(WorldEditor, getSelectionCentroid, const char *, 2, 2, "")
{
  WorldEditor::Selection &selection = object->selection();
  // Invalidating first makes updateCentroid work from the objects' present positions rather than
  // from a cached result.
  selection.invalidate();
  selection.updateCentroid();
  const Point3F &c = selection.getCentroid();
  // The text must outlive this call, hence the console's return buffer. Three %g numbers take at
  // most about 13 characters each, so 100 bytes leave ample room.
  char *buffer = Con::getReturnBuffer(100);
  std::snprintf(buffer, 100, "%g %g %g", double(c.x), double(c.y), double(c.z));
  return buffer;
}

ConsoleMethod(WorldEditor, dropSelection, void, 2, 2, "") { object->dropSelection(); }

ConsoleMethod(WorldEditor, deleteSelection, void, 2, 2, "") { object->deleteSelection(); }

ConsoleMethod(WorldEditor, copySelection, void, 2, 2, "") { object->copySelection(); }

ConsoleMethod(WorldEditor, pasteSelection, void, 2, 2, "") { object->pasteSelection(); }

// Tests only whether the copy buffer holds something; the current selection plays no part.
ConsoleMethod(WorldEditor, canPasteSelection, bool, 2, 2, "") { return !object->copyBuffer().empty(); }

ConsoleMethod(WorldEditor, hideSelection, void, 3, 3, "(hide)") { object->hideSelection(dAtob(argv[2])); }

ConsoleMethod(WorldEditor, lockSelection, void, 3, 3, "(lock)") { object->lockSelection(dAtob(argv[2])); }

ConsoleMethod(WorldEditor, redirectConsole, void, 3, 3, "(object id)") { object->setRedirectId(SimObjectId(dAtoi(argv[2]))); }

ConsoleMethod(WorldEditor, getMode, const char *, 2, 2, "") { return object->getModeName(); }

ConsoleMethod(WorldEditor, setMode, void, 3, 3, "(mode)") { object->setModeName(argv[2]); }

ConsoleMethod(WorldEditor, addUndoState, void, 2, 2, "") { object->addUndoState(); }

ConsoleMethod(WorldEditor, rotateSelectedRight, void, 2, 2, "") { object->updateClientTransforms(); }

ConsoleMethod(WorldEditor, rotateSelectedLeft, void, 2, 2, "") { object->updateClientTransforms(); }

ConsoleMethod(WorldEditor, ShowPaintFootprint, void, 3, 3, "(show)") { object->mShowPaintFootprint = dAtob(argv[2]); }

