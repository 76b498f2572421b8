#include "ts/tsShapeInstance.h"

// The render state and its variables come with the shape renderer; there is
// no fog texture before it.
void TSShapeInstance::consoleInit() {}
void TSShapeInstance::releaseFogTexture() {}
