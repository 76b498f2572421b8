// Moves: one tick of player input. So far only the registration of the move
// variables at start-up.
#pragma once

void initMoveVariables();
