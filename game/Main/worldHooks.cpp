// The world's answers to the systems below it: a scenario's values for the
// resource stack's push, the buildings standing for the tech tree, and the
// HUD image that a task dialog's record carries.
#include <cstring>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/Task/taskDlgData.h"
#include "game/HUD/kvItemBase.h"
#include "game/Economy/kvResourceStack.h"
#include "game/Economy/resourceTypes.h"
#include "game/Disasters/kvScenario.h"
#include "game/ObjectSystem/kvGameObjData.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/TechTree/techTree.h"
#include "platform/platformWindow.h"
#include "src/kvg/FileStream.h"

namespace KVG {

namespace {

// Copies a scenario's caps, happiness and item values into the flat arrays; an object of another
// kind gives false and leaves values untouched.
bool scenarioValues(SimObject *object, ScenarioResources *values)
{
  KVScenario *scenario = dynamic_cast<KVScenario *>(object);
  if (!scenario)
    return false;
  for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i) {
    // The index i is a position in values; it is turned into a resource type and then into the
    // scenario's own cap index, so the two orders need not agree.
    const KVScenario::Cap &cap = scenario->mCaps[KVScenario::CapIndex(CapIndexToResource(i))];
    values->max[i] = cap.max;
    values->limit[i] = cap.limit;
    values->forward[i] = cap.forward;
    values->backward[i] = cap.backward;
  }
  values->happiness = scenario->mHappiness.forward;
  values->happinessBackward = scenario->mHappiness.backward;
  for (S32 j = 0; j < ITEM_COUNT; ++j) {
    values->tool[j] = scenario->mItems[j].forward;
    values->toolBackward[j] = scenario->mItems[j].backward;
  }
  return true;
}

// A building of the player's team in production.
bool isBuildingStanding(const char *name)
{
  KVObjectDatabase *database = KVObjectDatabase::Find();
  const U32 key = KVObjectDatabase::KeyOf(name);
  return database && key && database->CountServerBuildings(1, 2, {key}) > 0;
}

const char *upgradeTarget(const char *name, S32 upgradeIndex)
{
  KVGameObjData *data = dynamic_cast<KVGameObjData *>(Sim::findObject(name));
  const UpgradeEntry *entry = data ? data->GetUpgrades().Find(upgradeIndex) : nullptr;
  if (!entry)
    return nullptr;
  // Each pair maps a source name to its upgraded name. The match ignores case, and a null source
  // is skipped before dStricmp can read it.
  for (const auto &[from, to] : entry->pairs)
    if (from && !dStricmp(from, name))
      return to;
  return nullptr;
}

KVImage *imageOf(S32 id) { return id > 0 ? dynamic_cast<KVImage *>(Sim::findObjectById(SimObjectId(id))) : nullptr; }

bool isImage(S32 id) { return imageOf(id) != nullptr; }

// A leading byte says whether a string follows: 1 and the name, or a lone 0 for a null or empty
// one. loadImage reads by the same rule, so change both together.
void writeName(FileStream &stream, const char *name)
{
  const bool has = name && name[0];
  stream.WriteByte(has ? 1 : 0);
  if (has)
    stream.WriteString(KVString(name));
}

// A control resized to the screen is stored at 1024 by 768.
void saveImage(S32 id, FileStream &stream)
{
  // The id must be one that isImage accepts.
  KVImage *image = imageOf(id);
  writeName(stream, image->GetUpImage());
  writeName(stream, image->GetIcon());
  S32 values[4] = {image->getPosition().x, image->getPosition().y, image->getExtent().x, image->getExtent().y};
  const char *resized = image->getDataField(StringTable->insert("resized"), nullptr);
  S32 width = 0, height = 0;
  if (resized && dAtob(resized)) {
    Platform::getWindowSize(width, height);
    // Even indices are x and width, odd ones y and height. In a 2048 by 1536 window an x of 201
    // scales to 100.5, and the added half makes it 101. A size of zero skips the division.
    if (width > 0 && height > 0)
      for (S32 i = 0; i < 4; ++i)
        values[i] = S32(F32(values[i]) * (i % 2 ? 768.0f / F32(height) : 1024.0f / F32(width)) + 0.5f);
  }
  for (S32 value : values)
    stream.WriteInt(value);
}

void removeImage(S32 id)
{
  if (KVImage *image = imageOf(id))
    image->deleteObject();
}

// Reads the fields in the order saveImage wrote them and returns the new object's id, or 0 on
// failure, an id isImage rejects.
S32 loadImage(FileStream &stream)
{
  KVString up, icon;
  const bool hasUp = stream.ReadByte() == 1;
  if (hasUp)
    up = stream.ReadString();
  const bool hasIcon = stream.ReadByte() == 1;
  if (hasIcon)
    icon = stream.ReadString();
  S32 values[4];
  for (S32 &value : values)
    value = stream.ReadInt();
  // All reading is done before this test, so a truncated stream creates no object.
  if (!stream.IsGood())
    return 0;
  KVImage *image = new KVImage;
  if (!image->registerObject()) {
    // An object that failed to register is not in the sim, so it is deleted directly, not through
    // deleteObject.
    delete image;
    return 0;
  }
  if (hasUp)
    image->SetUpImage(StringTable->insert(up.CStr()));
  if (hasIcon)
    image->SetIcon(StringTable->insert(icon.CStr()));
  image->resize(Point2I(values[0], values[1]), Point2I(values[2], values[3]));
  return S32(image->getId());
}

struct Registration {
  Registration()
  {
    KVResourceStack::SetScenarioHook(scenarioValues);
    TechWorldHooks tech;
    tech.isBuildingStanding = isBuildingStanding;
    tech.upgradeTarget = upgradeTarget;
    SetTechWorldHooks(tech);
    gTaskImageHooks.isImage = isImage;
    gTaskImageHooks.save = saveImage;
    gTaskImageHooks.remove = removeImage;
    gTaskImageHooks.load = loadImage;
  }
} gRegistration;

} // namespace

} // namespace KVG
