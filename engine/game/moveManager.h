// Move: one tick of player input, quantized so that client and server run
// identical input. The move variables ($mvForwardAction and the rest) are
// set by key bindings; getNextMove builds one move from them per client
// tick.
//
// Bit form: 3 x (flag, [16 bits]) yaw, pitch, roll; 3 x 6 bits x, y, z;
// flag freeLook; 6 trigger flags.
#pragma once

#include "platform/types.h"

class BitStream;

struct Move {
  enum { TriggerCount = 6 };

  U32 px = 16, py = 16, pz = 16;
  U32 pyaw = 0, ppitch = 0, proll = 0;
  F32 x = 0.0f, y = 0.0f, z = 0.0f;
  F32 yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
  U32 id = 0;
  U32 sendCount = 0;
  bool freeLook = false;
  bool trigger[TriggerCount] = {};
  U8 padding = 0;

  // The floats into their quantized forms, then back (unclamp).
  void clamp();
  // The floats from the quantized forms.
  void unclamp();
  void pack(BitStream *stream) const;
  // Leaves id and send count alone.
  void unpack(BitStream *stream);

  // The 64-byte record of demo files, little-endian.
  enum { RecordSize = 64 };
  void writeRecord(U8 out[RecordSize]) const;
  void readRecord(const U8 in[RecordSize]);
};
static_assert(sizeof(Move) == Move::RecordSize, "a move is one 64-byte record");

// Binds the move variables (once, at game start).
void initMoveVariables();
// Builds the next move from the move variables; the one-shot angles are
// reset. False never; queue limits are the connection's.
void buildMoveFromVariables(Move *move);
// Trigger and pitch-speed history back to 0 (tests).
void resetMoveHistory();
