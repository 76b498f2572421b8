// A recorder of the drawing layer's OpenGL calls: while it lives, the entries
// the layer calls write one line each ("glVertex2f 10.5 10.5"), vertex-array
// draws keep their vertices, and the matrix queries answer set matrices.
// It goes over whatever the table held (the texture recorder of FakeGL may
// lie below; glBindTexture is passed on to it) and puts that back after.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/platformGL.h"

struct RecordedVertex {
  F32 x, y, u, v;
  U8 rgba[4];
};

// A line as the recorder writes it, numbers in "%g".
std::string glLine(const char *name, std::initializer_list<double> args = {});

class DrawRecorder {
public:
  // Installs the recorders.
  DrawRecorder();
  // Puts the table and the capabilities back as they were.
  ~DrawRecorder();
  DrawRecorder(const DrawRecorder &) = delete;
  DrawRecorder &operator=(const DrawRecorder &) = delete;

  std::vector<std::string> calls;
  // The vertices of each glDrawArrays, as the arrays held them at the call.
  std::vector<std::vector<RecordedVertex>> draws;
  // Answered by glGetFloatv / glGetDoublev (OpenGL column order).
  F32 modelview[16];
  F32 projection[16];
  // Whether gluProject succeeds.
  bool projectSucceeds = true;

  // The calls whose line starts with the prefix, in order.
  std::vector<std::string> starting(const std::string &prefix) const;
  bool has(const std::string &line) const;
  void clear();

  static DrawRecorder *current;

private:
  GLFunctionTable mSaved;
  GLCaps mSavedCaps;
};
