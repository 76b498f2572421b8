#include "game/moveManager.h"

// The move variables come with the moves.
void initMoveVariables() {}
