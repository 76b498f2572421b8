// The task system's vocabulary: function types (what a player does), info
// tags (the details of a function), the vertex states, their display names,
// and the value lists the task system passes them in.
#pragma once

#include "game/Utilities/valueRange.h"

namespace KVG {

enum eTaskSysFunctions {
  TSF_INVALID = -1,
  TSF_SELECT = 0,
  TSF_CREATE,
  TSF_DESTROY,
  TSF_ZONE,
  TSF_EMPLOY,
  TSF_QUIT,
  TSF_PICKUP,
  TSF_QUICKJOB,
  TSF_REPAIR,
  TSF_TOOLUSE,
  TSF_TOOLPURCHASE,
  TSF_TIMERFIRE,
  TSF_REFORM,
  TSF_DECURSE,
  TSF_DIALOGDONE,
  TSF_XPBUY,
  TSF_MOVE,
  TSF_TEAMCHANGE,
  TSF_TRAINSTOP,
  TSF_TRAINWATCH,
  TSF_UPGRADE,
  TSF_SKILLED,
  TSF_XPLEVELUP,
  TSF_COUNT
};

enum eTaskSysInfoTags {
  TSI_INVALID = -1,
  TSI_KVGOBJTYPE = 0,
  TSI_TIME = 17,
  TSI_COUNT = 30
};

enum eTaskSysVertexStates { TSV_INVALID = 0, TSV_UNAVAIL, TSV_AVAIL, TSV_CMPLETE, TSV_CLOSED, TSV_COUNT };

class FunctionTypeList : public ValueRange<eTaskSysFunctions> {};
class InfoTypeList : public ValueRange<eTaskSysInfoTags> {};

// Display names of the debug output; "" outside the tables.
const char *GetFunctionTypeName(S32 type);
const char *GetInfoTagName(S32 tag);
const char *GetVertexStateName(S32 state);
// The state's name in the task log; "" outside 0 to 4.
const char *GetVertexStateLogName(S32 state);

// A function or info-tag word of the task XML through the scripts'
// "TSStringToFunction" / "TSStringToInfoType"; -1 when the word is unknown,
// the script answers nothing, or the number is out of range.
S32 StringToFunctionType(const char *word);
S32 StringToInfoTag(const char *word);

// Defines the $TSF_, $TSI_ and $TSV_ script constants (game start-up).
void RegisterTaskSystemConstants();

} // namespace KVG
