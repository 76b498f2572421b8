/*
 * Turns script fields into the definition of a command button and carries that definition over the
 * network. Field writes land in the members or, for requirements, in an owned list of interned
 * strings; packData writes them to a bit stream and unpackData reads them back in the same order,
 * so the two must change together. Script reads the requirements back by index through two console
 * methods. A start-up function also publishes the command and input state numbers as script
 * variables.
 */
#include "game/Command/commandData.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "console/core/mathTypes.h"

namespace KVG {

IMPLEMENT_CO_DATABLOCK_V1(CommandData);

// The block owns the list object, which the destructor deletes. The texts in it belong to the
// string table and are not freed here.
CommandData::CommandData() : mRequirements(new List), mIconOffset(0, 0) {}

CommandData::~CommandData() { delete mRequirements; }

// A missing list or a null entry comes back as an empty string, so the console method can pass the
// result straight to script.
const char *CommandData::GetReq(S32 index) const
{
  const char *text = mRequirements ? static_cast<const char *>(mRequirements->GetAt(index)) : nullptr;
  return text ? text : "";
}

void CommandData::AddRequirement(const char *text)
{
  // The list stores bare pointers, so the text is interned first: the caller's buffer may not
  // last, the table's copy does.
  if (mRequirements && text && text[0])
    mRequirements->PushBack(const_cast<char *>(StringTable->insert(text, true)));
}

// Returning false tells the console not to store the value itself. Writing btnRequire twice, with
// "a" and then "b", therefore leaves two entries in the list instead of one overwritten field.
bool CommandData::SetRequirement(void *object, const char *data)
{
  static_cast<CommandData *>(object)->AddRequirement(data);
  return false;
}

void CommandData::initPersistFields()
{
  Parent::initPersistFields();
  addScalarField("btnSelect", TypeCaseString, Offset(mSelect, CommandData),
                 "Callback that occurs when the command button is pressed");
  addScalarField("btnUpdate", TypeCaseString, Offset(mUpdate, CommandData),
                 "Code evaluated when the command button is updated");
  addScalarField("btnText", TypeCaseString, Offset(mText, CommandData), "Text for the command button");
  addScalarField("btnDisabledText", TypeCaseString, Offset(mDisabledText, CommandData),
                 "Disabled pop-up text for the command button");
  addScalarField("btnSelectedText", TypeCaseString, Offset(mSelectedText, CommandData),
                 "Selected pop-up text for the command button");
  addScalarField("btnDescriptionText", TypeCaseString, Offset(mDescriptionText, CommandData),
                 "Description pop-up text for the command button");
  addScalarField("btnSelector", TypeCaseString, Offset(mSelector, CommandData),
                 "Used to set a selection state on buttons, dependent on the object selected");
  addScalarField("btnDisableImage", TypeFilename, Offset(mDisableImage, CommandData),
                 "Filename for the disabled image");
  addScalarField("btnIconEnabled", TypeFilename, Offset(mIconEnabled, CommandData),
                 "Filename for the button's enabled icon");
  addScalarField("btnIconDisabled", TypeFilename, Offset(mIconDisabled, CommandData),
                 "Filename for the button's disabled icon");
  addScalarField("btnIconOffset", TypePoint2I, Offset(mIconOffset, CommandData), "Offset for button icon");
  addScalarField("xpCheck", TypeCaseString, Offset(mXpCheck, CommandData),
                 "String used for button lock indication and for navigating to correct       experience page");
  addScalarField("goldCost", TypeS32, Offset(mGoldCost, CommandData), "Sets the cost for the button");
  addScalarField("chance", TypeF32, Offset(mChance, CommandData),
                 "Chance of the button occurring if it is in a command list");
  // mRequireSlot only gives the field an offset; the values go to the list through SetRequirement.
  addScalarProtectedField("btnRequire", TypeCaseString, Offset(mRequireSlot, CommandData), &SetRequirement,
                          nullptr, "Callback that is evaluated when the command button is updated");
}

namespace {
void packText(BitStream *stream, const char *text)
{
  // Tests for null, not for emptiness: an empty text still travels and arrives as an empty string,
  // while null costs one bit.
  if (stream->writeFlag(text != nullptr))
    stream->writeString(text);
}

void packInt(BitStream *stream, S32 value)
{
  // A cost of 0 takes one bit, a cost of 50 takes the flag and 32 more.
  if (stream->writeFlag(value != 0))
    stream->write(value);
}

// Cleared, then set from the stream when present.
void unpackText(BitStream *stream, StringTableEntry &text, bool caseKept)
{
  text = nullptr;
  if (stream->readFlag()) {
    char buffer[256];
    stream->readString(buffer);
    // The buffer ends with this block, so the member must point at the interned copy.
    text = StringTable->insert(buffer, caseKept);
  }
}

void unpackInt(BitStream *stream, S32 &value)
{
  if (stream->readFlag())
    stream->read(&value);
}
} // namespace

void CommandData::packData(BitStream *stream)
{
  Parent::packData(stream);
  packText(stream, mUpdate);
  packText(stream, mSelect);
  // The flag tells whether the list exists, so an empty list sends a set flag and a count of 0.
  if (stream->writeFlag(mRequirements != nullptr)) {
    stream->write(S32(mRequirements->GetCount()));
    for (ListIterator it(mRequirements); it.HasCurrent();)
      packText(stream, static_cast<const char *>(it.Next()));
  }
  // unpackData reads these eight in the same order but in two loops, five and then three, because
  // the last three are interned differently.
  for (const char *text : {mText, mDisabledText, mSelectedText, mDescriptionText, mSelector, mDisableImage,
                           mIconEnabled, mIconDisabled})
    packText(stream, text);
  packInt(stream, mIconOffset.x);
  packInt(stream, mIconOffset.y);
  packText(stream, mXpCheck);
  packInt(stream, mGoldCost);
  stream->write(mChance);
}

void CommandData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  unpackText(stream, mUpdate, true);
  unpackText(stream, mSelect, true);
  // Emptied first, because a block that is received again would otherwise add its requirements to
  // the old ones.
  if (mRequirements)
    mRequirements->Clear();
  if (stream->readFlag()) {
    S32 count = 0;
    stream->read(&count);
    // Each entry takes at least its flag bit.
    const S64 left = S64(stream->getReadLimitBits()) - S64(stream->getBitPosition());
    // Bounds the loop by the data that is there: a count of 1000 with 400 bits left is logged and
    // treated as 0.
    if (count < 0 || S64(count) > left) {
      Con::errorf("CommandData::unpackData: %s: bad requirement count %d", getName() ? getName() : "", count);
      count = 0;
    }
    for (S32 i = 0; i < count; ++i) {
      StringTableEntry text = nullptr;
      unpackText(stream, text, true);
      // An entry sent as null is dropped, so the receiver's count can be lower than the sender's.
      if (text && mRequirements)
        mRequirements->PushBack(const_cast<char *>(text));
    }
  }
  for (StringTableEntry *text : {&mText, &mDisabledText, &mSelectedText, &mDescriptionText, &mSelector})
    unpackText(stream, *text, true);
  // File names are interned without keeping case, unlike the display and script texts above.
  for (StringTableEntry *text : {&mDisableImage, &mIconEnabled, &mIconDisabled})
    unpackText(stream, *text, false);
  unpackInt(stream, mIconOffset.x);
  unpackInt(stream, mIconOffset.y);
  unpackText(stream, mXpCheck, false);
  unpackInt(stream, mGoldCost);
  stream->read(&mChance);
}

ConsoleMethod(CommandData, GetReqCount, S32, 2, 2, "()") { return object->GetReqCount(); }

// The index is argv[2], since the method name and the object come first.
ConsoleMethod(CommandData, GetReq, const char *, 3, 3, "(index)") { return object->GetReq(dAtoi(argv[2])); }

// The macro makes one $CSC_ entry per command id, so a new id gets its script constant without an
// edit here. The $CSS_ numbers are written out and must match the enum in the header. In each
// per-state group the state itself is -1, the states it can name count up from 0, and the count
// closes the group: $CSDI_ has 0, 1, 2 and a count of 3.
void RegisterCommandConstants()
{
  static const struct {
    const char *name;
    S32 value;
  } kConstants[] = {
#define KV_COMMAND_CONSTANT(name, acts) {"$CSC_" #name, CSC_##name},
      KV_COMMAND_IDS(KV_COMMAND_CONSTANT)
#undef KV_COMMAND_CONSTANT
      {"$CSC_COUNT", CSC_COUNT},  {"$CSC_INVALID", CSC_INVALID}, {"$CSS_WAIT", 0},
      {"$CSS_SELECT", 1},         {"$CSS_DRAG", 2},           {"$CSS_TARGET", 3},        {"$CSS_EXECUTE", 4},
      {"$CSS_COUNT", 5},          {"$CSS_INVALID", 6},        {"$CSWI_WAIT", -1},        {"$CSWI_SELECT", 0},
      {"$CSWI_WAITCOUNT", 1},     {"$CSSI_SELECT", -1},       {"$CSSI_WAIT", 0},         {"$CSSI_DRAG", 1},
      {"$CSSI_TARGET", 2},        {"$CSSI_EXECUTE", 3},       {"$CSSI_SELECTCOUNT", 4},  {"$CSDI_DRAG", -1},
      {"$CSDI_SELECT", 0},        {"$CSDI_EXECUTE", 1},       {"$CSDI_WAIT", 2},         {"$CSDI_DRAGCOUNT", 3},
      {"$CSTI_TARGET", -1},       {"$CSTI_SELECT", 0},        {"$CSTI_EXECUTE", 1},      {"$CSTI_TARGETCOUNT", 2},
      {"$CSEI_EXECUTE", -1},      {"$CSEI_SELECT", 0},        {"$CSEI_DRAG", 1},         {"$CSEI_TARGET", 2},
      {"$CSEI_EXECUTECOUNT", 3},
  };
  for (const auto &c : kConstants)
    Con::setIntVariable(c.name, c.value);
}

} // namespace KVG
