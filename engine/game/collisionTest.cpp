#include "game/collisionTest.h"

// No test can be selected yet: nothing runs and nothing is drawn.
void CollisionTest::consoleInit() {}
void CollisionTest::collide(const MatrixF &) {}
void CollisionTest::render() {}
