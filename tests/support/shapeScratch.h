// A folder of shapes (the build's) copied into a scratch folder of the
// process's own (named from the prefix), the working folder while it lives;
// the resource manager reads ".dts" files from its "shapes".
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/resManager.h"
#include "ts/tsShape.h"

class ShapeScratch {
public:
  ShapeScratch(const char *prefix, const char *shapes)
  {
    namespace fs = std::filesystem;
    mHome = fs::current_path();
    mScratch = mHome / (prefix + std::to_string(::getpid()));
    fs::remove_all(mScratch);
    fs::create_directories(mScratch);
    fs::current_path(mScratch);
    fs::copy(shapes, "shapes", fs::copy_options::recursive);
    ResourceManager->registerExtension(".dts", TSShape::createFromStream);
    const char *paths[] = {"shapes"};
    ResourceManager->setModPaths(1, paths);
  }
  ~ShapeScratch()
  {
    std::filesystem::current_path(mHome);
    std::filesystem::remove_all(mScratch);
  }
  ShapeScratch(const ShapeScratch &) = delete;
  ShapeScratch &operator=(const ShapeScratch &) = delete;

private:
  std::filesystem::path mHome, mScratch;
};
