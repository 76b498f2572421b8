// The interior compiler: a brush map in, an interior resource out. Convex
// brushes become a BSP with solid and empty leaves; portal brushes split the
// empty space into zones joined by portals; brush faces become textured
// surfaces with texture and light-map coordinate generators; every solid
// brush becomes a collision hull, binned on a 16 x 16 grid; light maps are
// flat pages. Point entities become animated lights, special nodes, path
// waypoints and game entities; trigger brushes become trigger volumes;
// detail brushes textured "FORCEFIELD" all over become force fields.
#pragma once

#include <memory>
#include <string>
#include <vector>

class InteriorMapResource;
class InteriorResource;

struct InteriorCompilerOptions {
  unsigned textureSize = 256;   // texels of one texture repeat
  unsigned lightMapPage = 256;  // texels per side of a light-map page
};

// A mistake found in the map, at a line of its text (0: no one line).
struct InteriorDiagnostic {
  unsigned line = 0;
  bool error = false; // else a warning: the interior is still made
  std::string text;
};

// Null with the reason in error when the map cannot be compiled, which is
// also so when any diagnostic is an error. Every diagnostic goes to
// diagnostics when given.
std::unique_ptr<InteriorResource> compileInterior(InteriorMapResource &map, const InteriorCompilerOptions &options,
                                                  std::string &error,
                                                  std::vector<InteriorDiagnostic> *diagnostics = nullptr);

// Appends the body of another map to res as its next detail level (the
// map's own lights and mirrors with it; its doors, triggers and entities are
// not used). False with the reason in error, as compileInterior.
bool addInteriorDetailLevel(InteriorResource &res, InteriorMapResource &map, const InteriorCompilerOptions &options,
                            std::string &error, std::vector<InteriorDiagnostic> *diagnostics = nullptr);
