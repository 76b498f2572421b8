/*
 * Spreads each console line to all recorders alive through one shared consumer. The first recorder
 * registers it and the last one to go removes it. The mutex guards the list of recorders and the
 * adding of lines.
 */
#include "support/consoleRecorder.h"

#include <algorithm>
#include <mutex>

namespace {

// The recorders alive; lines may come from other threads.
std::mutex gMutex;
std::vector<ConsoleRecorder *> gRecorders;

} // namespace

ConsoleRecorder::ConsoleRecorder()
{
  // A consumer registered per recorder would store each line several times, as record() already
  // visits them all.
  std::lock_guard<std::mutex> lock(gMutex);
  if (gRecorders.empty())
    Con::addConsumer(record);
  gRecorders.push_back(this);
}

ConsoleRecorder::~ConsoleRecorder()
{
  std::lock_guard<std::mutex> lock(gMutex);
  // Found by address, so recorders may go in any order.
  gRecorders.erase(std::find(gRecorders.begin(), gRecorders.end(), this));
  if (gRecorders.empty())
    Con::removeConsumer(record);
}

void ConsoleRecorder::record(ConsoleLogEntry::Level level, const char *line)
{
  std::lock_guard<std::mutex> lock(gMutex);
  for (ConsoleRecorder *r : gRecorders) {
    // Text and level share an index in the two lists, which atLeast relies on, so both must grow
    // and be cleared together.
    r->mLines.push_back(line);
    r->mLevels.push_back(level);
  }
}

bool ConsoleRecorder::has(const std::string &line) const
{
  return std::find(mLines.begin(), mLines.end(), line) != mLines.end();
}

bool ConsoleRecorder::mentions(const std::string &text) const { return !containing(text).empty(); }

std::vector<std::string> ConsoleRecorder::containing(const std::string &text) const
{
  std::vector<std::string> out;
  for (const std::string &l : mLines)
    if (l.find(text) != std::string::npos)
      out.push_back(l);
  return out;
}

std::vector<std::string> ConsoleRecorder::startingWith(const std::string &prefix) const
{
  std::vector<std::string> out;
  // With a start position of 0, rfind tests the beginning of the line only.
  for (const std::string &l : mLines)
    if (l.rfind(prefix, 0) == 0)
      out.push_back(l);
  return out;
}

std::vector<std::string> ConsoleRecorder::atLeast(ConsoleLogEntry::Level level) const
{
  std::vector<std::string> out;
  // Levels are compared by their enum order, and the lines come back in the order they were
  // printed.
  for (size_t i = 0; i < mLines.size(); ++i)
    if (mLevels[i] >= level)
      out.push_back(mLines[i]);
  return out;
}

bool ConsoleRecorder::hasError() const
{
  return std::find(mLevels.begin(), mLevels.end(), ConsoleLogEntry::Error) != mLevels.end();
}

void ConsoleRecorder::clear()
{
  std::lock_guard<std::mutex> lock(gMutex);
  mLines.clear();
  mLevels.clear();
}
