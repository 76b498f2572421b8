/*
 * Turns the bound input variables into one move per call and carries moves over the network or in
 * demo records. buildMoveFromVariables fills the floats and calls clamp, which rounds them into
 * the quantized words. pack sends only those words, and unpack and readRecord rebuild the floats
 * from them, so both ends compute with the same values. The input lives in file-level globals
 * bound by initMoveVariables, and the trigger counts kept there link one build to the next.
 */
#include "game/moveManager.h"

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"

namespace {

constexpr F64 kAngleToQuantum = 10430.378350470453; // 65536 / 2 pi
constexpr F64 kQuantumToAngle = 9.587379924285257e-5;

F32 gForwardAction, gBackwardAction, gUpAction, gDownAction, gLeftAction, gRightAction;
bool gFreeLook;
F32 gPitch, gYaw, gRoll;
F32 gPitchUpSpeed, gPitchDownSpeed, gYawLeftSpeed, gYawRightSpeed, gRollLeftSpeed, gRollRightSpeed;
S32 gTriggerCount[Move::TriggerCount];
S32 gPrevTriggerCount[Move::TriggerCount];
F32 gPitchAccumulator;

// Truncates toward zero and keeps 16 bits, so whole turns drop out and negative angles wrap: -pi/2
// gives -16384, held as 0xC000, which unquantizeAngle reads back through S16 as -16384.
U32 quantizeAngle(F32 value) { return U32(S32(F64(value) * kAngleToQuantum)) & 0xFFFF; }

F32 unquantizeAngle(U32 q) { return F32(F64(S16(U16(q))) * kQuantumToAngle); }

// Maps -1..1 to 33 steps of 1/16. The extra 1/32 in 1.03125 rounds to the nearest step instead of
// down: 0.99 gives 32.34, so 32, where adding 1.0 would give 31.
U32 quantizeAxis(F32 value)
{
  if (value < -1.0f)
    return 0;
  if (value > 1.0f)
    return 32;
  return U32((value + 1.03125f) * 16.0f);
}

F32 unquantizeAxis(U32 q) { return F32(S32(q) - 16) * 0.0625f; }

void putU32(U8 *out, U32 value)
{
  for (U32 i = 0; i < 4; ++i)
    out[i] = U8(value >> (8 * i));
}

U32 getU32(const U8 *in) { return U32(in[0]) | U32(in[1]) << 8 | U32(in[2]) << 16 | U32(in[3]) << 24; }

void putF32(U8 *out, F32 value)
{
  U32 bits;
  dMemcpy(&bits, &value, 4);
  putU32(out, bits);
}

} // namespace

void Move::clamp()
{
  pyaw = quantizeAngle(yaw);
  ppitch = quantizeAngle(pitch);
  proll = quantizeAngle(roll);
  px = quantizeAxis(x);
  py = quantizeAxis(y);
  pz = quantizeAxis(z);
  // Replacing the floats with their rounded values makes the sender use exactly what unpack will
  // rebuild.
  unclamp();
}

void Move::unclamp()
{
  yaw = unquantizeAngle(pyaw);
  pitch = unquantizeAngle(ppitch);
  roll = unquantizeAngle(proll);
  x = unquantizeAxis(px);
  y = unquantizeAxis(py);
  z = unquantizeAxis(pz);
}

void Move::pack(BitStream *stream) const
{
  // An angle of zero costs one bit instead of 17. The quantized words are sent, so clamp must have
  // run after the last change to the floats.
  for (U32 angle : {pyaw, ppitch, proll})
    if (stream->writeFlag(angle != 0))
      stream->writeInt(S32(angle), 16);
  stream->writeInt(S32(px), 6);
  stream->writeInt(S32(py), 6);
  stream->writeInt(S32(pz), 6);
  stream->writeFlag(freeLook);
  for (bool t : trigger)
    stream->writeFlag(t);
}

void Move::unpack(BitStream *stream)
{
  for (U32 *angle : {&pyaw, &ppitch, &proll})
    *angle = stream->readFlag() ? U32(stream->readInt(16)) : 0;
  // 6 bits may hold up to 63; anything above 32 is out of range.
  for (U32 *axis : {&px, &py, &pz}) {
    *axis = U32(stream->readInt(6));
    if (*axis > 32)
      *axis = 32;
  }
  freeLook = stream->readFlag();
  for (bool &t : trigger)
    t = stream->readFlag();
  unclamp();
}

void Move::writeRecord(U8 out[RecordSize]) const
{
  // Six words fill bytes 0 to 23 and six floats bytes 24 to 47; readRecord relies on these same
  // offsets.
  const U32 words[6] = {px, py, pz, pyaw, ppitch, proll};
  for (U32 i = 0; i < 6; ++i)
    putU32(out + 4 * i, words[i]);
  const F32 floats[6] = {x, y, z, yaw, pitch, roll};
  for (U32 i = 0; i < 6; ++i)
    putF32(out + 24 + 4 * i, floats[i]);
  putU32(out + 48, id);
  putU32(out + 52, sendCount);
  out[56] = freeLook ? 1 : 0;
  for (U32 i = 0; i < TriggerCount; ++i)
    out[57 + i] = trigger[i] ? 1 : 0;
  out[63] = 0;
}

void Move::readRecord(const U8 in[RecordSize])
{
  px = getU32(in) & 63;
  py = getU32(in + 4) & 63;
  pz = getU32(in + 8) & 63;
  // Six bits hold 0 to 63, yet 32 already means 1.0, so a record with 40 is cut to 32.
  for (U32 *axis : {&px, &py, &pz})
    if (*axis > 32)
      *axis = 32;
  pyaw = getU32(in + 12) & 0xFFFF;
  ppitch = getU32(in + 16) & 0xFFFF;
  proll = getU32(in + 20) & 0xFFFF;
  // The floats follow from the quantized words, so a record never carries
  // input that could not have travelled.
  unclamp();
  freeLook = in[56] != 0;
  for (U32 i = 0; i < TriggerCount; ++i)
    trigger[i] = in[57 + i] != 0;
}

void initMoveVariables()
{
  Con::addVariable("mvForwardAction", TypeF32, &gForwardAction);
  Con::addVariable("mvBackwardAction", TypeF32, &gBackwardAction);
  Con::addVariable("mvUpAction", TypeF32, &gUpAction);
  Con::addVariable("mvDownAction", TypeF32, &gDownAction);
  Con::addVariable("mvLeftAction", TypeF32, &gLeftAction);
  Con::addVariable("mvRightAction", TypeF32, &gRightAction);
  Con::addVariable("mvFreeLook", TypeBool, &gFreeLook);
  Con::addVariable("mvPitch", TypeF32, &gPitch);
  Con::addVariable("mvYaw", TypeF32, &gYaw);
  Con::addVariable("mvRoll", TypeF32, &gRoll);
  Con::addVariable("mvPitchUpSpeed", TypeF32, &gPitchUpSpeed);
  Con::addVariable("mvPitchDownSpeed", TypeF32, &gPitchDownSpeed);
  Con::addVariable("mvYawLeftSpeed", TypeF32, &gYawLeftSpeed);
  Con::addVariable("mvYawRightSpeed", TypeF32, &gYawRightSpeed);
  Con::addVariable("mvRollLeftSpeed", TypeF32, &gRollLeftSpeed);
  Con::addVariable("mvRollRightSpeed", TypeF32, &gRollRightSpeed);
  for (U32 i = 0; i < Move::TriggerCount; ++i) {
    char name[32];
    dSprintf(name, sizeof(name), "mvTriggerCount%u", i);
    Con::addVariable(name, TypeS32, &gTriggerCount[i]);
  }
}

void buildMoveFromVariables(Move *move)
{
  const F32 pitchAdd = gPitchUpSpeed - gPitchDownSpeed;
  const F32 yawAdd = gYawLeftSpeed - gYawRightSpeed;
  const F32 rollAdd = gRollRightSpeed - gRollLeftSpeed;
  gPitchAccumulator += pitchAdd;

  move->pitch = gPitch + pitchAdd;
  if (gForwardAction != 0.0f && gPitchAccumulator != 0.0f)
    move->pitch += gPitchAccumulator;
  move->yaw = gYaw + yawAdd;
  move->roll = gRoll + rollAdd;
  // These three hold one move's worth of turn and are used up here; the speed variables go on
  // acting in later moves.
  gPitch = gYaw = gRoll = 0.0f;

  move->x = gRightAction - gLeftAction;
  move->y = gForwardAction - gBackwardAction;
  move->z = gUpAction - gDownAction;
  move->freeLook = gFreeLook;
  for (U32 i = 0; i < Move::TriggerCount; ++i) {
    const S32 count = gTriggerCount[i];
    // An odd count means held. An even count still fires if the previous one was even and
    // different, so a press and release between two builds is not lost: 2 to 4 fires, while 3 to 4
    // is only a release and does not.
    move->trigger[i] = (count & 1) || ((gPrevTriggerCount[i] & 1) == 0 && gPrevTriggerCount[i] != count);
    gPrevTriggerCount[i] = count;
  }
  move->clamp();
}

void resetMoveHistory()
{
  for (S32 &count : gPrevTriggerCount)
    count = 0;
  gPitchAccumulator = 0.0f;
}
