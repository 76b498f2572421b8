// TextureManager: the OpenGL textures of the engine, reference-counted and
// rebuilt when the rendering context changes. So far only the entry points
// of the engine main's start-up and shutdown and of the video mode change.
#pragma once

class TextureManager {
public:
  static void create();
  // Before the platform stops.
  static void preDestroy();
  // After the console stops.
  static void destroy();

  // Drops every OpenGL texture name before the rendering context goes.
  static void makeZombie();
  // Recreates the textures in the new context.
  static void resurrect();
};
