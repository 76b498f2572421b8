// The cursor highlight panel: the HUD block that follows the mouse over the
// play view, naming the single object of one selection group and, for a
// damaged building of the player's team, its repair costs. The play view
// runs the update from its render pass; the settings are class-wide, set
// by the play view's methods setHighlightID, setHighlightPos,
// setHighlightOffset, setHighlightIndent and setHighlightSpace. The panels
// are the HUD objects "CursorHighlight" (with the text
// "CursorHighlightText"), "CursorRepair" and the texts "CursorRepair<type>".
#pragma once

#include <initializer_list>

#include "game/Economy/resourceTypes.h"
#include "math/mPoint.h"

class GuiControl;

namespace KVG {

class KVGameObj;
class KVHud;

struct KVCursorHighlight {
  static S32 smGroup;
  static S32 smPos;
  static Point2I smOffset;
  static S32 smIndent;
  static S32 smSpace;

  // The top-left corner of a block of the size for a placement 0 to 7
  // (others: the cursor centre), before the offset: mouse is the mouse
  // point, half the cursor's half size.
  static Point2I BlockCorner(S32 pos, const Point2I &mouse, const Point2I &half, const Point2I &block);

  // A building's repair needs: false when the object has no building in
  // state 2 (either building component); else the repair amount and the
  // cost per resource type (0 for a type without a cap).
  static bool RepairNeeds(KVGameObj *object, F32 *repairAmount, F32 costs[RESOURCE_COUNT]);

  // Whether the canvas point lies on a drawn panel of the view (its clear
  // space too), the panels in own left out.
  static bool UnderPanel(GuiControl *view, const Point2I &point, std::initializer_list<KVHud *> own);

  // The panel update (placement 0 .. 7 and the texts); nothing is placed
  // when no object is named.
  static void Update();
  // Installs the update in the play view's render pass.
  static void Install();
};

} // namespace KVG
