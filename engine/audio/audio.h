// The audio layer. So far only the per-frame calls of the client half of a
// frame.
#pragma once

class MatrixF;

// The listener takes the position and orientation of the transform.
void alxSetListenerTransform(const MatrixF &transform);
// The per-frame update of the playing sources.
void alxUpdate();

class AmbientAudioManager {
public:
  // Adjusts the ambient sources to the listener.
  static void update();
};
