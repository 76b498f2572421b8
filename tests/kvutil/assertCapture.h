// Records fatal assertions instead of stopping the test, for the cases where
// the code must assert and go on. Lives for one scope.
#pragma once

#include <string>
#include <vector>

#include "platform/platformAssert.h"

class ScopedAssertCapture {
public:
  ScopedAssertCapture() : mRecorder(new Recorder)
  {
    PlatformAssert::destroy();
    PlatformAssert::create(mRecorder);
  }
  // The assertion layer owns and deletes the recorder.
  ~ScopedAssertCapture() { PlatformAssert::destroy(); }
  const std::vector<std::string> &messages() const { return mRecorder->messages; }

private:
  struct Recorder : PlatformAssert {
    bool process(Type, const char *, U32, const char *message) override
    {
      messages.push_back(message);
      return false;
    }
    std::vector<std::string> messages;
  };
  Recorder *mRecorder;
};
