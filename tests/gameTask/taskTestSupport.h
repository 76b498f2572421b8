// The task tests' world: the console and the sim for the whole binary, one
// task manager, and a fixture that builds a task list from text with the
// scripts the task system calls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "console/core/console.h"
#include "game/Task/taskManager.h"
#include "gameTestSupport.h"

namespace KVG {
class KVMsg;
class TaskVertexState;
}

// Farming: f_a -> f_b (timer of 0 s), f_a -> f_c (two create functions,
// count 2), f_b -> f_d. Loop: l_x -> l_y -> l_x. Broken: an edge naming no
// vertex. After: one vertex (never built: the list ends at Broken).
extern const char *const kTaskList;

// The scripts: words to numbers, message types, callbacks that append to
// $TL, a ruler that refuses f_c.
extern const char *const kTaskScripts;

// The game folder (where the debug files go) as the working folder while it
// lives, its "graph" folder removed before and after.
class GameFolder {
public:
  GameFolder();
  ~GameFolder();

private:
  std::filesystem::path mPrevious;
};

class TaskTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the list at the settings path "tasks" through the script method.
  void BuildList(const std::string &list);
  KVG::TaskManager *Tasks() const { return KVG::TaskManager::GetSingleton(); }
  // One game update's share: posted messages, the tasks, then the timers.
  void Tick(F32 step);
  // Sends a new message at once on the local route.
  void Send(KVG::KVMsg *message);
  KVG::TaskVertexState *State(const char *task, const char *vertex) const;
  std::string Eval(const std::string &script) { return Con::evaluate(script.c_str()); }
  // The value of a script expression.
  std::string Ask(const std::string &expression);
  // Takes the callback log and empties it.
  std::string TakeLog();

  TempFolder folder;
  ConsoleLines lines;
  std::unique_ptr<TextSettings> settings;
};
