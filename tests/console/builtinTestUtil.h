// Helpers of the built-in function tests: calls of script functions by name,
// the scratch folder that is the working directory of the whole test binary,
// files below it, and scopes that run the resource manager and the sim.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Calls the global function args[0] with the rest as arguments.
std::string call(const std::vector<std::string> &args);
// Runs script text in a fresh frame under the file name (an interned name;
// "" for none) and returns its result.
std::string evalScript(const std::string &text);

// The working directory, fixed for the run before the first test.
const std::string &workDir();
// Files by paths relative to the working directory.
void writeFile(const std::string &rel, const std::string &bytes);
std::string readFile(const std::string &rel);
bool fileExists(const std::string &rel);
void removeAll(const std::string &rel);
// Sets the modification time of a file, in seconds since 1970.
void setModifyTime(const std::string &rel, long long seconds);

// The resource manager for the lifetime of the scope.
struct ResourceScope {
  ResourceScope();
  ~ResourceScope();
};

// The sim (objects, groups, names) for the lifetime of the scope.
struct SimScope {
  SimScope();
  ~SimScope();
};
