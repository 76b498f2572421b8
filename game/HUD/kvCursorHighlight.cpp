/*
 * Names the object under the mouse in a panel beside the cursor and, for a damaged building of
 * team 1, adds a second panel with repair costs. Install stores Update in a KVControl hook during
 * static initialisation. Each Update hides both panels, reads the selection group, drops the
 * object if a HUD panel covers the pointer, fills the texts, and only then measures and places the
 * block. The script methods at the end change the static settings, which the next Update reads.
 */
#include "game/HUD/kvCursorHighlight.h"

#include <algorithm>
#include <cmath>

#include "console/core/consoleRegistration.h"
#include "core/stringTable.h"
#include "game/Components/cCmpBuilding.h"
#include "console/sim/simBase.h"
#include "game/HUD/kvHud.h"
#include "game/HUD/kvHudText.h"
#include "game/UI/kvControl.h"
#include "game/UI/kvGuiTarget.h"
#include "game/UI/kvSelection.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTypes.h"

namespace KVG {

S32 KVCursorHighlight::smGroup = -1;
S32 KVCursorHighlight::smPos = 3;
Point2I KVCursorHighlight::smOffset(0, 0);
S32 KVCursorHighlight::smIndent = 8;
S32 KVCursorHighlight::smSpace = 10;

bool KVCursorHighlight::RepairNeeds(KVGameObj *object, F32 *repairAmount, F32 costs[RESOURCE_COUNT])
{
  ObjectMan *manager = ObjectMan::Find();
  ICmpBuilding *building = nullptr;
  // The first component found wins, so CID_TARGETBUILDING is asked for only when CID_BUILDING
  // gives nothing.
  for (S32 cid : {CID_BUILDING, CID_TARGETBUILDING})
    if (!building && object && manager)
      building = dynamic_cast<ICmpBuilding *>(manager->QueryInterface(object->getId(), cid));
  ICmpBuildingData *data = building ? building->GetData() : nullptr;
  if (!data || building->GetState() != 2)
    return false;
  *repairAmount = data->mRepairAmount;
  // The outputs are written only on success; on false the caller's values stay as they were.
  for (S32 type = 0; type < RESOURCE_COUNT; ++type)
    costs[type] = data->GetRepairCost(type);
  return true;
}

namespace {
template <class T> T *FindNamed(const char *name)
{
  return dynamic_cast<T *>(Sim::findObject(name));
}

Point2I CursorHalfSize()
{
  GuiCursor *cursor = KVControl::smCursor;
  if (!cursor && Canvas)
    cursor = Canvas->getDefaultCursor();
  // With no cursor the half size is zero, so the block is placed from the mouse point itself.
  if (!cursor)
    return Point2I(0, 0);
  const Point2I extent = cursor->getExtent();
  return Point2I(extent.x / 2, extent.y / 2);
}
} // namespace

Point2I KVCursorHighlight::BlockCorner(S32 pos, const Point2I &mouse, const Point2I &half, const Point2I &block)
{
  // x and y are the cursor's centre, with the mouse point as its top-left corner. With mouse (100,
  // 100), half (16, 16) and block (80, 20), the centre is (116, 116): placement 3 gives (132,
  // 106), right of the cursor and centred on it, and placement 0 gives (20, 80), above and to the
  // left.
  const S32 x = mouse.x + half.x, y = mouse.y + half.y;
  const S32 w = block.x, h = block.y;
  switch (pos) {
  case 0: return Point2I(mouse.x - w, mouse.y - h);
  case 1: return Point2I(x - w / 2, mouse.y - h);
  case 2: return Point2I(x + half.x, mouse.y - h);
  case 3: return Point2I(x + half.x, y - h / 2);
  case 4: return Point2I(x + half.x, y + half.y);
  case 5: return Point2I(x - w / 2, y + half.y);
  case 6: return Point2I(mouse.x - w, y + half.y);
  case 7: return Point2I(mouse.x - w, y - h / 2);
  default: return Point2I(x, y);
  }
}

bool KVCursorHighlight::UnderPanel(GuiControl *view, const Point2I &point, std::initializer_list<KVHud *> own)
{
  if (!view)
    return false;
  for (SimObject *child : *view) {
    // Only direct children of the view that are visible panels drawing a backdrop can cover the
    // point.
    auto *panel = dynamic_cast<KVHud *>(child);
    if (!panel || !panel->isVisible() || !panel->DrawsBackdrop() || std::find(own.begin(), own.end(), panel) != own.end())
      continue;
    const Point2I corner = panel->localToGlobalCoord(Point2I(0, 0));
    if (RectI(corner, panel->getExtent()).pointInRect(point))
      return true;
  }
  return false;
}

void KVCursorHighlight::Update()
{
  KVGameObjList *list = KVSelection::HasGroup(smGroup) ? KVSelection::GetSelected(smGroup) : nullptr;
  S32 mode = 0;
  KVGameObj *single = nullptr;
  // A failed GetObject counts as no object, so single is either usable or null from here on.
  if (list && list->GetSize() == 1 && !list->GetObject(0, &single))
    single = nullptr;

  KVHud *namePanel = FindNamed<KVHud>("CursorHighlight");
  KVText *nameText = FindNamed<KVText>("CursorHighlightText");
  // Over a HUD panel the panel's own tooltip speaks: the name is for the
  // pointer over the play view (its overlays included), not over a panel
  // drawn on it, its clear space included.
  if (single && Canvas) {
    // An overlay target sits beside the panels, so its parent is the view to search. The two
    // cursor panels are passed as own, since they follow the pointer and would otherwise hide
    // themselves.
    GuiControl *hit = Canvas->getMouseControl();
    if (hit && !dynamic_cast<KVControl *>(hit) && !dynamic_cast<KVGuiTarget *>(hit))
      single = nullptr;
    else if (hit && UnderPanel(dynamic_cast<KVControl *>(hit) ? hit : hit->getParent(), Canvas->getCursorPos(),
                                 {namePanel, FindNamed<KVHud>("CursorRepair")}))
      single = nullptr;
  }
  if (namePanel && nameText) {
    // Hidden first, so every path that finds no name leaves the panel hidden.
    namePanel->SetShown(false);
    const char *name = single ? single->GetName() : nullptr;
    if (name && *name && dStrcmp(name, "No Name") != 0) {
      namePanel->SetShown(true);
      nameText->SetUpText(name);
      const S32 width = nameText->GetUpTextWidth();
      nameText->setWidth(width);
      // The indent counts on both sides: a text 60 wide with indent 8 gives a panel 76 wide. This
      // must come before the block is measured below.
      namePanel->setWidth(width + 2 * smIndent);
      nameText->setLeft(smIndent);
      mode = 1;
    }
  }

  KVHud *repairPanel = FindNamed<KVHud>("CursorRepair");
  if (repairPanel) {
    repairPanel->SetShown(false);
    F32 amount = 0.0f, costs[RESOURCE_COUNT] = {};
    // Mode 1 proves that single is not null, so the calls on it need no further check. It also
    // means no costs are shown without a name.
    if (mode == 1 && single->GetTeam() == 1 && single->GetHealth() != single->GetMaxHealth() &&         RepairNeeds(single, &amount, costs)) {
      mode = 2;
      repairPanel->SetShown(true);
      // The number of repair steps still needed, as a fraction. With 50 of 100 health left and 20
      // per step it is 2.5, so a cost of 3 per step shows as 8 after rounding up from 7.5. A zero
      // amount gives ratio 0 instead of a division by zero.
      const F32 ratio = amount != 0.0f ? (single->GetMaxHealth() - single->GetHealth()) / amount : 0.0f;
      for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i) {
        const S32 type = CapIndexToResource(i);
        char name[64];
        dSprintf(name, sizeof(name), "CursorRepair%s", ResourceToString(type));
        if (KVText *text = FindNamed<KVText>(name)) {
          char value[32];
          dSprintf(value, sizeof(value), "%i", S32(std::ceil(costs[type] * ratio)));
          // The string table's copy outlives the local buffer.
          text->SetUpText(StringTable->insert(value));
        }
      }
    }
  }

  if (mode == 0)
    return;
  const Point2I half = CursorHalfSize();
  Point2I block = namePanel->getExtent();
  // The block covers both panels so that they are placed as one: heights 20 and 60 with space 10
  // make 90. The width is the repair panel's.
  if (mode == 2)
    block.set(repairPanel->getExtent().x, namePanel->getExtent().y + repairPanel->getExtent().y + smSpace);
  const Point2I corner = BlockCorner(smPos, KVControl::smMousePos, half, block) + smOffset;
  namePanel->setPositionDirect(corner);
  if (mode == 2)
    repairPanel->setPositionDirect(Point2I(corner.x, corner.y + namePanel->getExtent().y + smSpace));
}

void KVCursorHighlight::Install() { KVControl::smHighlightUpdate = &KVCursorHighlight::Update; }

namespace {
struct InstallAtStart {
  // The constructor of the static object below does the installing, so no start-up code has to
  // call it.
  InstallAtStart() { KVCursorHighlight::Install(); }
} gInstallAtStart;
} // namespace

ConsoleMethod(KVControl, setHighlightID, void, 3, 3, "") { KVCursorHighlight::smGroup = dAtoi(argv[2]); }
ConsoleMethod(KVControl, setHighlightPos, void, 3, 3, "") { KVCursorHighlight::smPos = dAtoi(argv[2]); }
ConsoleMethod(KVControl, setHighlightOffset, void, 4, 4, "")
{
  KVCursorHighlight::smOffset.set(dAtoi(argv[2]), dAtoi(argv[3]));
}
ConsoleMethod(KVControl, setHighlightIndent, void, 3, 3, "") { KVCursorHighlight::smIndent = dAtoi(argv[2]); }
ConsoleMethod(KVControl, setHighlightSpace, void, 3, 3, "") { KVCursorHighlight::smSpace = dAtoi(argv[2]); }

} // namespace KVG
