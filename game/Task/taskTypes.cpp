/*
 * Ties the numbers for functions, info tags and vertex states to the words that people and scripts
 * use for them. Tables indexed by value give the display names and the script constant names, and
 * the getters check the range before indexing. In the other direction a script function turns a
 * word into a number, which is accepted if it fits the enum. RegisterTaskSystemConstants publishes
 * the numbers as script variables, so scripts can answer with the same values the enums and tables
 * use.
 */
#include "game/Task/taskTypes.h"

#include "console/core/console.h"
#include "platform/platform.h"

namespace KVG {

namespace {

// Indexed by eTaskSysFunctions, so the order must follow the enum. A name left out would still
// compile: the last slot would become null and the later names would move down by one.
const char *const kFunctionNames[TSF_COUNT] = {
    "Select Object", "Create Object",  "Destroy Object", "Zone Entered",  "Employ Object",  "Quit Job",
    "Pick-Up Done",  "Quick Job Done", "Repair Object",  "Use Tool",      "Purchase Tool",  "Timer",
    "Reform Object", "Decurse Object", "Dialog Done",    "Buy Object",    "Move Object",    "Team Change",
    "Train Stops",   "Train Watch",    "Upgrade Object", "Skilled Citizen", "XP Level Up"};

// The enum names few of these tags, so the position here carries the meaning: "time" must stay at
// index 17, which is TSI_TIME.
const char *const kTagNames[TSI_COUNT] = {
    "objecttype", "chartype",  "bldgtype",  "proptype",   "objectname", "charname",   "bldgname",
    "propname",   "zonename",  "tooltype",  "dialogid",   "xpname",     "movetype",   "movename",
    "targettype", "targetname", "team",     "time",       "oldteam",    "newteam",    "dragcommand",
    "trainmain",  "trainname", "trainskin", "traintrail", "position",   "skillcount", "skilltype",
    "xplevel",    "oldxplevel"};

const char *const kStateNames[TSV_COUNT] = {"INVALID", "Inactive", "Active", "Complete", "Closed"};
const char *const kStateLogNames[TSV_COUNT] = {"Invalid", "Unavailable", "Available", "Complete", "Closed"};

// Script constant names, by value.
const char *const kFunctionConstants[TSF_COUNT] = {
    "$TSF_SELECT",  "$TSF_CREATE",      "$TSF_DESTROY",  "$TSF_ZONE",       "$TSF_EMPLOY",    "$TSF_QUIT",
    "$TSF_PICKUP",  "$TSF_QUICKJOB",    "$TSF_REPAIR",   "$TSF_TOOLUSE",    "$TSF_TOOLPURCHASE", "$TSF_TIMERFIRE",
    "$TSF_REFORM",  nullptr,            "$TSF_DIALOGDONE", "$TSF_XPBUY",    "$TSF_MOVE",      "$TSF_TEAMCHANGE",
    "$TSF_TRAINSTOP", "$TSF_TRAINWATCH", "$TSF_UPGRADE", "$TSF_SKILLED",    "$TSF_XPLEVELUP"};

const char *const kTagConstants[TSI_COUNT] = {
    "$TSI_KVGOBJTYPE",   "$TSI_KVGCHARTYPE", "$TSI_KVGBLDGTYPE",  "$TSI_KVGPROPTYPE",  "$TSI_KVGOBJNAME",
    "$TSI_KVGCHARNAME",  "$TSI_KVGBLDGNAME", "$TSI_KVGPROPNAME",  "$TSI_ZONENAME",     "$TSI_TOOLTYPE",
    "$TSI_DIALOGID",     "$TSI_XPNAME",      "$TSI_KVGMOVETYPE",  "$TSI_KVGMOVENAME",  "$TSI_KVGTARGETTYPE",
    "$TSI_KVGTARGETNAME", "$TSI_TEAM",       "$TSI_TIME",         "$TSI_OLDTEAM",      "$TSI_NEWTEAM",
    "$TSI_DRAGCOMMAND",  "$TSI_TRAINMAIN",   "$TSI_TRAINNAME",    "$TSI_TRAINSKIN",    "$TSI_TRAINTRAIL",
    "$TSI_POSITION",     "$TSI_SKILLCOUNT",  "$TSI_SKILLTYPE",    "$TSI_XPLEVEL",      "$TSI_OLDXPLEVEL"};

const char *const kStateConstants[TSV_COUNT] = {"$TSV_INVALID", "$TSV_UNAVAIL", "$TSV_AVAIL", "$TSV_CMPLETE",
                                                "$TSV_CLOSED"};

// An empty answer (an undefined script function, or one returning nothing)
// is not a word the scripts know, although it reads as 0.
S32 ScriptNumber(const char *function, const char *word, S32 count)
{
  const char *result = Con::executeFunctionV(2, function, word ? word : "");
  if (!result || !result[0])
    return -1;
  S32 value = dAtoi(result);
  // For functions the count is 23, so an answer of "22" passes, while "23" or "-5" becomes -1, the
  // value of TSF_INVALID and TSI_INVALID.
  return value >= 0 && value < count ? value : -1;
}

} // namespace

const char *GetFunctionTypeName(S32 type) { return type >= 0 && type < TSF_COUNT ? kFunctionNames[type] : ""; }
const char *GetInfoTagName(S32 tag) { return tag >= 0 && tag < TSI_COUNT ? kTagNames[tag] : ""; }
// State 0 is inside the table, so TSV_INVALID gives "INVALID" and not the empty string.
const char *GetVertexStateName(S32 state) { return state >= 0 && state < TSV_COUNT ? kStateNames[state] : ""; }
const char *GetVertexStateLogName(S32 state)
{
  return state >= 0 && state < TSV_COUNT ? kStateLogNames[state] : "";
}

S32 StringToFunctionType(const char *word) { return ScriptNumber("TSStringToFunction", word, TSF_COUNT); }
S32 StringToInfoTag(const char *word) { return ScriptNumber("TSStringToInfoType", word, TSI_COUNT); }

void RegisterTaskSystemConstants()
{
  Con::setIntVariable("$TSF_INVALID", TSF_INVALID);
  // TSF_DECURSE, value 13, has a null name and so gets no script constant, though it keeps its
  // number.
  for (S32 i = 0; i < TSF_COUNT; i++)
    if (kFunctionConstants[i])
      Con::setIntVariable(kFunctionConstants[i], i);
  Con::setIntVariable("$TSF_COUNT", TSF_COUNT);
  Con::setIntVariable("$TSI_INVALID", TSI_INVALID);
  for (S32 i = 0; i < TSI_COUNT; i++)
    Con::setIntVariable(kTagConstants[i], i);
  Con::setIntVariable("$TSI_COUNT", TSI_COUNT);
  for (S32 i = 0; i < TSV_COUNT; i++)
    Con::setIntVariable(kStateConstants[i], i);
  Con::setIntVariable("$TSV_COUNT", TSV_COUNT);
}

} // namespace KVG
