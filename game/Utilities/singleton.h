// KVG::Singleton: the one instance of a game manager class T. T derives from
// Singleton<T> (as its first base); constructing T stores it, destroying it
// clears it, and GetSingleton hands it out. Callers never test for null: a
// missing instance, like a second one, is a fatal assertion.
//
//   class TrainMan : public Singleton<TrainMan> { ... };
//   TrainMan::GetSingleton()->Update(step);
#pragma once

#include "platform/platformAssert.h"

#define KVG_SINGLETON_CHECK(cond, text)                                                                 \
  do {                                                                                                 \
    if (!(cond) && PlatformAssert::processAssert(PlatformAssert::FatalISV, "Game/Utilities/Singleton", \
                                                 __LINE__, (text)))                                    \
      Platform::debugBreak();                                                                          \
  } while (0)

namespace KVG {

template <class T> class Singleton {
public:
  Singleton()
  {
    KVG_SINGLETON_CHECK(!m_pSingleton, "!m_pSingleton");
    if (!m_pSingleton)
      m_pSingleton = this;
  }

  virtual ~Singleton()
  {
    KVG_SINGLETON_CHECK(m_pSingleton, "m_pSingleton");
    if (m_pSingleton == this)
      m_pSingleton = nullptr;
  }

  Singleton(const Singleton &) = delete;
  Singleton &operator=(const Singleton &) = delete;

  static T *GetSingleton()
  {
    KVG_SINGLETON_CHECK(m_pSingleton, "m_pSingleton");
    // The stored object is a complete T by the time anyone asks for it.
    return static_cast<T *>(m_pSingleton);
  }

private:
  static inline Singleton *m_pSingleton = nullptr;
};

} // namespace KVG
