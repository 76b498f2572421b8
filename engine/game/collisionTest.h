// The collision debug tool: around the camera, every client frame, the
// collision primitives selected by the "Collision::" variables run against
// every object of the client container (a box polytope against collision
// trees, a poly list clipped to a box, a depth-sorted view volume, a box
// swept along the view) and their results are drawn over the world.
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

  // What the last collide found (tests and tools).
  struct Counts {
    unsigned polytopeVolumes;
    unsigned clippedPolys;
    unsigned depthPolys;
    int sweptCollisions;
  };
  static Counts getCounts();
};
