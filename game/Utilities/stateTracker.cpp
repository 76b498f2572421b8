/*
 * Sets up a tracker's progress and moves it to and from a stream. The owner pointer is neither
 * streamed nor touched by Reset or Load.
 */
#include "game/Utilities/stateMachine.h"

#include "platform/platform.h"
#include "src/kvg/FileStream.h"

namespace KVG {

StateTracker::StateTracker() : m_owner(nullptr) { Reset(); }

StateTracker::~StateTracker() { m_owner = nullptr; }

void StateTracker::Reset()
{
  m_needsEnter = 1;
  m_stateIndex = 0;
  m_requestedExit = 0;
  m_timeInState = 0.0f;
}

bool StateTracker::Save(FileStream &stream) const
{
  // The float's bits travel as a 4-byte integer, unrounded, and ReadFloat takes them back in Load.
  S32 timeBits;
  dMemcpy(&timeBits, &m_timeInState, sizeof(timeBits));
  stream.WriteByte(m_needsEnter);
  stream.WriteInt(m_stateIndex);
  stream.WriteInt(m_requestedExit);
  stream.WriteInt(timeBits);
  return stream.IsGood();
}

bool StateTracker::Load(FileStream &stream)
{
  // The reads must keep the order and sizes of the writes in Save.
  const U8 needsEnter = stream.ReadByte();
  const S32 stateIndex = stream.ReadInt();
  const S32 requestedExit = stream.ReadInt();
  const F32 timeInState = stream.ReadFloat();
  if (!stream.IsGood())
    return false;
  m_needsEnter = needsEnter;
  m_stateIndex = stateIndex;
  m_requestedExit = requestedExit;
  m_timeInState = timeInState;
  return true;
}

} // namespace KVG
