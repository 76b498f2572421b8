// The AI's script functions that plan and check a character's path; "ai"
// names the character.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "game/AI/Pathing/aiPathing.h"
#include "game/AI/aiObjectLinks.h"
#include "game/Utilities/Exception.h"

namespace {

KVG::AIPathing *PathingOf(const char *ai)
{
  SimObject *object = Sim::findObject(ai);
  if (!object)
    return nullptr;
  KVG::AIPathingAgent *agent = KVG::FindPathingAgent(object->getId());
  if (!agent)
    agent = KVG::MakeStandInAgent(object->getId());
  return agent ? agent->GetPathing() : nullptr;
}

} // namespace

ConsoleFunction(SetPathToSpot, bool, 4, 4, "(ai, x, y) - plans a path to the point")
{
  KVG::AIPathing *pathing = PathingOf(argv[1]);
  if (!pathing) {
    Con::errorf("SetPathToSpot: %s is no character", argv[1]);
    return false;
  }
  try {
    return pathing->FindPath(Point2F(F32(dAtof(argv[2])), F32(dAtof(argv[3]))));
  } catch (KVG::Exception *e) {
    Con::errorf("SetPathToSpot: %s", e->GetInnermostMessage().CStr());
    delete e;
    return false;
  }
}

ConsoleFunction(IsAtDestination, bool, 2, 2, "(ai) - whether the character stands at its target")
{
  KVG::AIPathing *pathing = PathingOf(argv[1]);
  return !pathing || pathing->IsAtTarget();
}
