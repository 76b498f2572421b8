#include "game/showTSShape.h"

// The viewer has no script functions and no shapes yet.
void showToolConsoleInit() {}
void showToolAdvanceTime(U32) {}
