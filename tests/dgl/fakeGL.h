// A recording OpenGL function table for the drawing-layer tests: the entries
// the layer calls write one line each ("glVertex2f 10.5 10.5"), vertex-array
// draws keep their vertices, and the matrix queries answer set matrices.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/types.h"

struct FakeVertex {
  F32 x, y, u, v;
  U8 rgba[4];
};

// A line as the recorder writes it, numbers in "%g".
std::string glLine(const char *name, std::initializer_list<double> args = {});

class FakeGL {
public:
  // Installs the recorders over a reset table and clears the capabilities.
  FakeGL();
  // Puts the silent stubs back.
  ~FakeGL();
  FakeGL(const FakeGL &) = delete;
  FakeGL &operator=(const FakeGL &) = delete;

  std::vector<std::string> calls;
  // The vertices of each glDrawArrays, as the arrays held them at the call.
  std::vector<std::vector<FakeVertex>> draws;
  // Answered by glGetFloatv / glGetDoublev (OpenGL column order).
  F32 modelview[16];
  F32 projection[16];
  // Whether gluProject succeeds.
  bool projectSucceeds = true;

  // The calls whose line starts with the prefix, in order.
  std::vector<std::string> starting(const std::string &prefix) const;
  bool has(const std::string &line) const;
  void clear();

  static FakeGL *current;
};
