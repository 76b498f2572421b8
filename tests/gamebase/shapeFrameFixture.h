// The shape frame fixture over the game layer's sim fixture.
#pragma once

#include "gameBaseTestEnv.h"
#include "support/shapeFrame.h"

using ShapeFrameTest = ShapeFrameFixture<GameSimTest>;
