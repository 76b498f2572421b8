// The collision debug tool: selected collision tests run around the camera
// and their results are drawn over the world. So far only its entry points.
#pragma once

class MatrixF;

class CollisionTest {
public:
  // Registers the tool's debug variables.
  static void consoleInit();
  // Runs the selected tests around the camera transform.
  static void collide(const MatrixF &cameraTransform);
  // Draws the results.
  static void render();
};
