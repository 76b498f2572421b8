/*
 * Registers the prop data block's script fields and parses the two whose text builds lists.
 * Writing "workItem" or "collectorType" stores the text in the shared mScratch, and the validator
 * then passes it to the matching parser, which appends to a list. Repeated writes therefore add
 * entries instead of replacing them. GetWorkItem later picks from the work items by index and
 * gender.
 */
#include <cstdio>
#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "core/stringTable.h"
#include "game/Components/cCmpProp.h"

namespace KVG {

namespace {

// One class serves both list fields; the flag given at construction selects the parser.
class TextValidator : public TypeValidator {
public:
  explicit TextValidator(bool workItem) : mWorkItem(workItem) {}
  void validateType(SimObject *object, void *typePtr) override
  {
    ICmpPropData *data = dynamic_cast<ICmpPropData *>(object);
    if (!data)
      return;
    // typePtr addresses the field just written, so the text must be consumed now: the next write
    // to either list field overwrites it.
    const char *text = *static_cast<StringTableEntry *>(typePtr);
    if (mWorkItem)
      data->AddWorkItem(text);
    else
      data->AddCollectorTypes(text);
  }

private:
  bool mWorkItem;
};

// The registered fields keep pointers to these validators, so they need static lifetime.
TextValidator gWorkItemValidator(true);
TextValidator gCollectorTypeValidator(false);

} // namespace

IMPLEMENT_CO_DATABLOCK_V1(ICmpPropData);
IMPLEMENT_CO_DATABLOCK_V1(CCmpPropData);

ICmpPropData::ICmpPropData()
{
  mDeathAnimation = mDeathProp = mWorkAnimation = mCarry = mScratch = StringTable->insert("");
}

void ICmpPropData::initPersistFields()
{
  Parent::initPersistFields();
  addField("collectorMax", TypeS32, Offset(mCollectorMax, ICmpPropData), 1, nullptr,
           "The maximum number of collectors at the prop.");
  addFieldWithValidator("workItem", TypeString, Offset(mScratch, ICmpPropData), &gWorkItemValidator,
                        "Adds a work item to the work item list for characters to use when they work. "
                        "\t\t\tFormat is \"itemName mountNumber\"");
  addField("deathAnimation", TypeString, Offset(mDeathAnimation, ICmpPropData), 1, nullptr, "");
  addField("deathProp", TypeString, Offset(mDeathProp, ICmpPropData), 1, nullptr, "");
  addField("workAnimation", TypeString, Offset(mWorkAnimation, ICmpPropData), 1, nullptr, "");
  addField("carry", TypeString, Offset(mCarry, ICmpPropData), 1, nullptr, "Used to specify the Carry Image Mount");
  // StartGrowth draws each value here as its base plus or minus its offset, so a start scale of
  // 0.5 with offset 0.1 gives 0.4 to 0.6. Negative starts are raised to 0, and an end below its
  // start is raised to it.
  addGroup("Prop Growth", "Prop growth variables");
  addField("startScale", TypeF32, Offset(mStartScale, ICmpPropData), 1, nullptr,
           "Base starting height for prop growth");
  addField("startScaleOffset", TypeF32, Offset(mStartScaleOffset, ICmpPropData), 1, nullptr,
           "Used to find a random start height around the base starting height");
  addField("endScale", TypeF32, Offset(mEndScale, ICmpPropData), 1, nullptr, "Base ending height for prop growth");
  addField("endScaleOffset", TypeF32, Offset(mEndScaleOffset, ICmpPropData), 1, nullptr,
           "Used to find a random end height around the base ending height");
  addField("startTranslateTime", TypeF32, Offset(mStartTranslateTime, ICmpPropData), 1, nullptr,
           "Base start time for prop translation growth");
  addField("stopTranslateTime", TypeF32, Offset(mStopTranslateTime, ICmpPropData), 1, nullptr,
           "Base end time for prop translation growth");
  addField("startScaleTime", TypeF32, Offset(mStartScaleTime, ICmpPropData), 1, nullptr,
           "Base start time for prop scalar growth");
  addField("stopScaleTime", TypeF32, Offset(mStopScaleTime, ICmpPropData), 1, nullptr,
           "Base end time for prop scalar growth");
  addField("startTranslateTimeOffset", TypeF32, Offset(mStartTranslateTimeOffset, ICmpPropData), 1, nullptr,
           "Used to find a random start time for translation growth");
  addField("stopTranslateTimeOffset", TypeF32, Offset(mStopTranslateTimeOffset, ICmpPropData), 1, nullptr,
           "Used to find a random end time for translation growth");
  addField("startScaleTimeOffset", TypeF32, Offset(mStartScaleTimeOffset, ICmpPropData), 1, nullptr,
           "Used to find a random start time for scalar growth");
  addField("stopScaleTimeOffset", TypeF32, Offset(mStopScaleTimeOffset, ICmpPropData), 1, nullptr,
           "Used to find a random end time for scalar growth");
  endGroup("Prop Growth");
  addField("oneTimeXpReward", TypeF32, Offset(mOneTimeXpReward, ICmpPropData), 1, nullptr,
           "Used to specify the amount of experience to award when a prop is picked up");
  addField("perCycleXpReward", TypeF32, Offset(mPerCycleXpReward, ICmpPropData), 1, nullptr,
           "Used to specify the amount of experience to award when a prop is being collected per cycle");
  // Shares mScratch with "workItem"; only the validator tells the two apart.
  addFieldWithValidator("collectorType", TypeString, Offset(mScratch, ICmpPropData), &gCollectorTypeValidator,
                        "Used to specify the object types that are allowed to work on this prop");
}

void CCmpPropData::initPersistFields()
{
  Parent::initPersistFields();
  // Time and count together decide how the prop is harvested: time 0 with count 1 is a pickup,
  // time 12 with count 4 is collectable in cycles of 3, and count 0 is neither.
  addField("collectTime", TypeF32, Offset(mCollectTime, CCmpPropData), 1, nullptr,
           "This is the total time it will take to harvest all resources from this object.");
  addField("collectCount", TypeF32, Offset(mCollectCount, CCmpPropData), 1, nullptr,
           "This is the number of times a character will collect from this item before completion.");
  addField("idleEffectSpecial", TypeBool, Offset(mIdleEffectSpecial, CCmpPropData), 1, nullptr,
           "This shows if the object should have a special effect started on it.");
}

// Only the name is required. "axe 2 female" gives mount 2 and gender 2, while "axe female" stops
// parsing at the mount, leaving mount 0 and gender 0.
void ICmpPropData::AddWorkItem(const char *text)
{
  char name[256] = {}, gender[256] = {};
  S32 mount = 0;
  if (!text || std::sscanf(text, "%255s %i %255s", name, &mount, gender) < 1)
    return;
  PropWorkItem item;
  // Names are cut to 31 characters, and the terminator is written explicitly because a bounded
  // copy may leave it out.
  dStrncpy(item.name, name, sizeof(item.name) - 1);
  item.name[sizeof(item.name) - 1] = 0;
  item.mount = mount;
  // The match is case-sensitive; any other word, or none, means either gender.
  item.gender = !std::strcmp(gender, "female") ? 2 : !std::strcmp(gender, "male") ? 1 : 0;
  mWorkItems.push_back(item);
}

// Splits the text at blanks, tabs and newlines and appends each word, so "A B" adds two types.
// Duplicates are kept.
void ICmpPropData::AddCollectorTypes(const char *text)
{
  if (!text)
    return;
  const char *at = text;
  while (*at) {
    at += std::strspn(at, " \t\n");
    const size_t length = std::strcspn(at, " \t\n");
    // Zero length here means only trailing separators were left.
    if (!length)
      break;
    // The word is not terminated inside the text, so its length is passed. Case is kept because
    // IsCollectorTypeValid compares exactly.
    mCollectorTypes.push_back(StringTable->insertn(at, S32(length), true));
    at += length;
  }
}

// The pointer refers into the vector, so adding another work item can invalidate it.
const PropWorkItem *ICmpPropData::GetWorkItem(S32 index, S32 gender) const
{
  // The full list's size is a valid bound for both cases, as a gender's selection is never longer
  // than the list.
  if (index < 0 || index >= S32(mWorkItems.size()))
    return nullptr;
  if (gender == 0)
    return &mWorkItems[index];
  S32 seen = 0;
  // Counts only items for this gender or for either. With genders 2, 0, 1 in the list, index 1 for
  // gender 1 skips the first item, passes the second as number 0 and returns the third.
  for (const PropWorkItem &item : mWorkItems)
    if (item.gender == gender || item.gender == 0)
      if (seen++ == index)
        return &item;
  return nullptr;
}

} // namespace KVG
