// A recording stand-in for the OpenGL texture calls: while a FakeGL lives,
// the function table's texture entries point at recorders (the others keep
// their silent stubs), and the recorded calls can be inspected.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "platform/platformGL.h"

struct FakeGL {
  struct Image {
    U32 texture; // bound when uploaded
    S32 level;
    GLint internalFormat;
    S32 width, height;
    GLenum format, type;
    bool sub;
    std::vector<U8> pixels;
  };
  struct Copy {
    U32 texture;
    S32 level, xOffset, yOffset, x, y, width, height;
  };

  FakeGL();
  ~FakeGL();
  FakeGL(const FakeGL &) = delete;
  FakeGL &operator=(const FakeGL &) = delete;

  static FakeGL *current;

  // The images uploaded into one texture name, in order.
  std::vector<Image> imagesOf(U32 texture) const;
  // The last value set of a texture's parameter; -1 when never set.
  F32 param(U32 texture, GLenum name) const;
  bool isLive(U32 texture) const { return live.count(texture) != 0; }
  void clearRecords();

  U32 nextName = 1;
  U32 bound = 0;
  std::set<U32> live;
  std::vector<U32> deleted;
  U32 deleteCalls = 0;
  U32 genCalls = 0;
  std::vector<Image> images;
  std::map<U32, std::map<GLenum, F32>> params;
  std::vector<U32> colorTables; // texture of each colour table
  std::vector<std::pair<GLenum, GLenum>> hints;
  std::vector<Copy> copies;
  std::vector<GLenum> readBuffers;

private:
  GLFunctionTable mSaved;
};
