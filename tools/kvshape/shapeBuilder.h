// Builds a TSShape from a scene read by Assimp, following the node naming
// rules of README.md.
#pragma once

#include <string>

struct aiScene;
class TSShape;

struct ShapeBuildOptions {
  bool withSequences = true;
};

// A new shape, or null with the reason in error.
TSShape *buildShape(const aiScene *scene, const ShapeBuildOptions &options, std::string &error);
