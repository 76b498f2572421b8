#include "audio/audio.h"

// No audio device is open yet: nothing plays and nothing follows the listener.
void alxSetListenerTransform(const MatrixF &) {}
void alxUpdate() {}
void AmbientAudioManager::update() {}
