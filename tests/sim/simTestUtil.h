// Helpers of the sim tests: a fixture that runs the sim around each test, a
// consumer that records console lines, and calls of script methods and
// functions through their registrations.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "support/consoleRecorder.h"

// Sim::init before each test, Sim::shutdown after it.
class SimTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A registered object of the class, added to the root group.
  template <class T> T *make(const char *name = nullptr)
  {
    T *obj = new T;
    if (name)
      obj->assignName(name);
    EXPECT_TRUE(obj->registerObject());
    Sim::getRootGroup()->addObject(obj);
    return obj;
  }
};

// Records every console line while it lives (the shared recorder).
class LineCapture : public ConsoleRecorder {
public:
  bool contains(const std::string &line) const { return has(line); }
};

// Calls a script method (method name, then its arguments) or a global
// function; the result as a string.
std::string callMethod(SimObject *obj, std::vector<std::string> args);
std::string callFunction(std::vector<std::string> args);

// A relative path in a fresh temporary folder of the test run, made in the
// working directory.
std::string tempPath(const std::string &name);
std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &text);
