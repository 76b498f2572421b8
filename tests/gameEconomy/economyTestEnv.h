// Helpers of the economy tests: a temporary file per test, byte images of
// what a save wrote, and a save-load-save check.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "src/kvg/FileStream.h"

std::string tempPath(const std::string &name);
std::vector<U8> fileBytes(const std::string &path);
// Writes with save into a file and returns its bytes.
std::vector<U8> saved(const std::string &name, const std::function<bool(KVG::FileStream &)> &save);
// Reads the file with load; false when load failed.
bool loaded(const std::string &name, const std::function<bool(KVG::FileStream &)> &load);
