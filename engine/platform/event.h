// Platform event records: what the window layer, the time manager, the
// sockets and the console window hand to the game through
// GameInterface::postEvent. Every record is little-endian and starts with a
// 4-byte header (U16 type, U16 size of the whole record); the same bytes go
// into the event queue and into the journal, so the structs below are the
// record layouts byte for byte and must keep their padding zeroed.
#pragma once

#include <bit>
#include <cstddef>

#include "platform/netAddress.h"
#include "platform/types.h"

static_assert(std::endian::native == std::endian::little, "event records are the memory image of little-endian data");

// ORDER: the dispatch in GameInterface::processEvent.
namespace EventType {
enum : U16 {
  Input = 0,
  MouseMove = 1,
  PacketReceive = 2,
  Time = 3,
  Quit = 4,
  Console = 5,
  ConnectedReceive = 6,
  ConnectedAccept = 7,
  ConnectedNotify = 8,
  Count = 9,
};
} // namespace EventType

// The journal's event buffer: no record is longer, header included.
static constexpr U32 MaxEventSize = 3076;

struct Event {
  U16 type;
  U16 size; // of the whole record, header included
};


// ---- input events ----------------------------------------------------------------
namespace InputDevice {
enum : U16 { Mouse = 1, Keyboard = 2 };
}
namespace InputObject {
enum : U16 { Button = 2, Key = 10, XAxis = 523, YAxis = 524, ZAxis = 525 };
}
namespace InputAction {
enum : U8 { Make = 1, Break = 2, Move = 3, Repeat = 4 };
}
namespace InputModifier {
enum : U8 { LShift = 1, RShift = 2, LCtrl = 4, RCtrl = 8, LAlt = 16, RAlt = 32 };
}

// Object instances of keyboard events; mouse buttons are FirstButton + n.
namespace KeyCode {
enum : U16 {
  None = 0,
  Backspace = 1,
  Tab = 2,
  Return = 3,
  Ctrl = 4,
  Alt = 5,
  Shift = 6,
  Pause = 7,
  CapsLock = 8,
  Escape = 9,
  Space = 10,
  PageDown = 11,
  PageUp = 12,
  End = 13,
  Home = 14,
  Left = 15,
  Up = 16,
  Right = 17,
  Down = 18,
  Print = 19,
  Insert = 20,
  Delete = 21,
  Help = 22,
  Digit0 = 23, // digits 1 to 9 follow
  LetterA = 33, // letters b to z follow
  Tilde = 59,
  Minus = 60,
  Equals = 61,
  LBracket = 62,
  RBracket = 63,
  Backslash = 64,
  Semicolon = 65,
  Apostrophe = 66,
  Comma = 67,
  Period = 68,
  Slash = 69,
  Numpad0 = 70, // numpad 1 to 9 follow
  NumpadMult = 80,
  NumpadAdd = 81,
  NumpadSep = 82,
  NumpadMinus = 83,
  NumpadDecimal = 84,
  NumpadDivide = 85,
  NumpadEnter = 86,
  F1 = 87, // F2 to F24 follow
  NumLock = 111,
  ScrollLock = 112,
  LControl = 113,
  RControl = 114,
  LAlt = 115,
  RAlt = 116,
  LShift = 117,
  RShift = 118,
  LWindow = 119,
  RWindow = 120,
  Apps = 121,
  LessThan = 128, // the extra key beside left shift
  FirstButton = 256,
};
} // namespace KeyCode

struct InputEvent {
  Event header{EventType::Input, 24};
  U32 deviceInstance = 0;
  F32 value = 0.0f;
  U16 deviceType = 0;     // InputDevice
  U16 objectType = 0;     // InputObject
  U16 character = 0;      // UTF-16
  U16 objectInstance = 0; // key code, or KeyCode::FirstButton + button
  U8 action = 0;          // InputAction
  U8 modifier = 0;        // InputModifier bits
  U8 padding[2] = {};
};

struct MouseMoveEvent {
  Event header{EventType::MouseMove, 16};
  S32 x = 0; // client coordinates
  S32 y = 0;
  U8 modifier = 0;
  U8 padding[3] = {};
};

struct PacketReceiveEvent {
  static constexpr U32 HeaderSize = 20;
  static constexpr U32 MaxDataSize = MaxEventSize - HeaderSize;
  Event header{EventType::PacketReceive, HeaderSize};
  NetAddress sourceAddress{};
  U8 data[MaxDataSize];
};

struct TimeEvent {
  Event header{EventType::Time, 8};
  U32 elapsedTime = 0; // real milliseconds since the previous time event
};

struct QuitEvent {
  Event header{EventType::Quit, 4};
};

struct ConsoleEvent {
  static constexpr U32 HeaderSize = 4;
  static constexpr U32 MaxDataSize = MaxEventSize - HeaderSize;
  Event header{EventType::Console, HeaderSize + 1};
  char data[MaxDataSize]; // the command line, zero-terminated

  // Takes the line (cut to what one record holds) and sizes the record.
  void setLine(const char *line)
  {
    std::size_t length = 0;
    while (line && line[length] && length < MaxDataSize - 1) {
      data[length] = line[length];
      ++length;
    }
    data[length] = 0;
    header.size = static_cast<U16>(HeaderSize + length + 1);
  }
};

struct ConnectedReceiveEvent {
  static constexpr U32 HeaderSize = 8;
  static constexpr U32 MaxDataSize = MaxEventSize - HeaderSize;
  Event header{EventType::ConnectedReceive, HeaderSize};
  U32 tag = 0;
  U8 data[MaxDataSize];
};

struct ConnectedAcceptEvent {
  Event header{EventType::ConnectedAccept, 28};
  U32 portTag = 0;
  U32 connectionTag = 0;
  NetAddress address{};
};

struct ConnectedNotifyEvent {
  Event header{EventType::ConnectedNotify, 12};
  U32 state = 0; // 0 to 4
  U32 tag = 0;
};

// The layouts are the record formats: sizes and offsets may not drift.
static_assert(sizeof(Event) == 4 && sizeof(NetAddress) == 16);
static_assert(sizeof(InputEvent) == 24 && offsetof(InputEvent, value) == 8);
static_assert(offsetof(InputEvent, objectInstance) == 18 && offsetof(InputEvent, modifier) == 21);
static_assert(sizeof(MouseMoveEvent) == 16 && offsetof(MouseMoveEvent, modifier) == 12);
static_assert(offsetof(PacketReceiveEvent, data) == PacketReceiveEvent::HeaderSize);
static_assert(sizeof(TimeEvent) == 8 && sizeof(QuitEvent) == 4);
static_assert(offsetof(ConsoleEvent, data) == ConsoleEvent::HeaderSize);
static_assert(offsetof(ConnectedReceiveEvent, data) == ConnectedReceiveEvent::HeaderSize);
static_assert(sizeof(ConnectedAcceptEvent) == 28 && sizeof(ConnectedNotifyEvent) == 12);
static_assert(sizeof(PacketReceiveEvent) == MaxEventSize && sizeof(ConsoleEvent) == MaxEventSize);
