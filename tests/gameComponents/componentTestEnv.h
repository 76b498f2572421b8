// Helpers of the component tests: the bytes a save writes, read back by a
// load, in a file of the process's own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "src/kvg/FileStream.h"

// Writes with save into the named file and returns its bytes.
std::vector<U8> savedBytes(const std::string &name, const std::function<bool(KVG::FileStream &)> &save);
// Writes the bytes into the named file and reads it with load.
bool loadBytes(const std::string &name, const std::vector<U8> &bytes,
               const std::function<bool(KVG::FileStream &)> &load);
