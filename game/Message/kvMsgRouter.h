// KVG::KVMsgRouter: the game message router. Only the entry points of the per-
// tick game update exist so far; they are virtual so that a stand-in can take
// the manager's place.
#pragma once

#include "game/Utilities/singleton.h"

namespace KVG {

class KVMsgRouter : public Singleton<KVMsgRouter> {
public:
  KVMsgRouter() = default;
  ~KVMsgRouter() override;

  // Routes the messages posted since the last call, in posting order.
  virtual void DispatchPostedMsgs();
};

} // namespace KVG
