// The interior compiler: a brush map in, an interior resource out. Convex
// brushes become a BSP with solid and empty leaves; portal brushes split the
// empty space into zones joined by portals; brush faces become textured
// surfaces with texture and light-map coordinate generators; every solid
// brush becomes a collision hull, binned on a 16 x 16 grid; light maps are
// flat pages. Point entities become animated lights, special nodes, path
// waypoints and game entities; trigger brushes become trigger volumes.
#pragma once

#include <memory>
#include <string>

class InteriorMapResource;
class InteriorResource;

struct InteriorCompilerOptions {
  unsigned textureSize = 256;   // texels of one texture repeat
  unsigned lightMapPage = 256;  // texels per side of a light-map page
};

// Null with the reason in error when the map cannot be compiled.
std::unique_ptr<InteriorResource> compileInterior(InteriorMapResource &map, const InteriorCompilerOptions &options,
                                                  std::string &error);
