// Records every console line, with its level, while it lives. Recorders may
// nest: each sees the lines printed during its own life.
#pragma once

#include <string>
#include <vector>

#include "console/core/console.h"

class ConsoleRecorder {
public:
  ConsoleRecorder();
  ~ConsoleRecorder();
  ConsoleRecorder(const ConsoleRecorder &) = delete;
  ConsoleRecorder &operator=(const ConsoleRecorder &) = delete;

  const std::vector<std::string> &lines() const { return mLines; }
  const std::vector<ConsoleLogEntry::Level> &levels() const { return mLevels; }
  // A line that is exactly the text.
  bool has(const std::string &line) const;
  // A line holding the text.
  bool mentions(const std::string &text) const;
  std::vector<std::string> containing(const std::string &text) const;
  std::vector<std::string> startingWith(const std::string &prefix) const;
  // The lines at the level or above (warnings and errors, or errors only).
  std::vector<std::string> atLeast(ConsoleLogEntry::Level level) const;
  bool hasError() const;
  void clear();

private:
  static void record(ConsoleLogEntry::Level level, const char *line);
  std::vector<std::string> mLines;
  std::vector<ConsoleLogEntry::Level> mLevels;
};
