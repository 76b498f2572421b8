// KVG::KVListener: one entry of a listener list (game timers, the command
// dispatcher): either a native handler or a script function, the latter
// optionally called as a method of an object.
//
// A handler is a plain function pointer whose signature the holding list
// fixes; it is kept as a generic function pointer and cast back by that list.
#pragma once

#include "platform/types.h"

class SimObject;

namespace KVG {

// A script function, by name, on an object or (with no object) global. The
// object reference turns null when the object is deleted; the name stays.
class KVConListener {
public:
  KVConListener(const char *function, SimObject *object);
  virtual ~KVConListener();
  KVConListener(const KVConListener &) = delete;
  KVConListener &operator=(const KVConListener &) = delete;

  SimObject *GetObject() const { return mObject; }
  // Null when the name could not be copied.
  const char *GetFunction() const { return mFunction; }

  // The same listener, or the same object and function names equal by case.
  bool operator==(const KVConListener &other) const;

private:
  SimObject *mObject;
  char *mFunction;
};

class KVListener {
public:
  enum Kind { Unset = 0, ScriptCallback = 1, NativeHandler = 2 };
  typedef void (*Handler)();

  template <class R, class... A>
  explicit KVListener(R (*handler)(A...)) : mKind(NativeHandler), mHandler(reinterpret_cast<Handler>(handler)),
                                            mScript(nullptr)
  {
  }
  KVListener(const char *callback, SimObject *object);
  virtual ~KVListener();
  KVListener(const KVListener &) = delete;
  KVListener &operator=(const KVListener &) = delete;

  bool IsSet() const { return mKind != Unset; }
  bool IsHandler() const { return mKind == NativeHandler; }
  bool IsScriptCallback() const { return mKind == ScriptCallback; }
  // Null unless this is a handler.
  Handler GetHandler() const { return mKind == NativeHandler ? mHandler : nullptr; }
  // Null unless this is a script callback.
  KVConListener *GetScriptListener() const { return mKind == ScriptCallback ? mScript : nullptr; }

  // Equal kinds and the same handler, or equal script listeners; unset
  // listeners equal nothing.
  bool operator==(const KVListener &other) const;

private:
  S32 mKind;
  Handler mHandler;
  KVConListener *mScript;
};

} // namespace KVG
