// The zodiac renderer: textured discs painted onto the ground. Whoever shows
// a zodiac this frame adds it to the renderer's list; the terrain renderer
// then culls each square it visits against the list (one bit per zodiac in
// a 32-word mask), hands over the triangles of the squares it emits under a
// zodiac, and draws them after its own passes. Client only, main thread.
#pragma once

#include "math/mBox.h"
#include "math/mColor.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"

class TextureHandle;

class vfxZodiacRenderer {
public:
  enum {
    MaxZodiacs = 1024,
    MaskWords = MaxZodiacs / 32,
  };
  // The zodiac flag word.
  enum Flags : U32 {
    BlendMask = 0x3, // 0 normal, 1 additive, 2 subtractive
    ShowOnTerrain = 0x4,
    ShowOnInteriors = 0x8,
    InteriorIgnoreVertical = 0x80,
    InteriorHorizontalOnly = 0x100,
    InteriorIgnoreBackfaces = 0x200,
  };

  struct Zodiac {
    Point3F centre;
    F32 radius;
    ColorI color;
    F32 angle; // radians
    U32 flags;
    const TextureHandle *texture;
    // Set for the terrain block being drawn.
    Point3F localCentre;
    F32 cosAngle, sinAngle;
  };

  struct Vertex {
    F32 u, v;
    Point3F position; // terrain space
  };
  struct TerrainTriangle {
    ColorI color;
    Vertex vertices[3];
    U32 flags;
    const TextureHandle *texture;
    TerrainTriangle *next;
  };

  // Angle in degrees; the colour becomes 8-bit. A zodiac beyond the 1024th
  // of a list is dropped; one shown on neither terrain nor interiors is
  // drawn nowhere.
  static void addZodiac(const Point3F &centre, F32 radius, const ColorF &color, F32 angle,
                        const TextureHandle &texture, U32 flags);
  // Empties the lists; once per client frame.
  static void clearZodiacs();
  static U32 getTerrainZodiacCount();
  static const Zodiac &getTerrainZodiac(U32 index);

  // At the start of a terrain block: its world-to-terrain transform, its
  // integer square size and its origin in terrain space. Empties the
  // block's triangle list.
  static void prepTerrainBlock(const MatrixF &worldToTerrain, S32 squareSize, const Point2F &origin);
  // Clears the mask bits of the zodiacs whose circle misses the square of
  // 2^level squares at grid (x, y). A circle that just touches it stays.
  static void cullTerrainSquare(U32 level, S32 x, S32 y, U32 *mask);
  // Takes room for n triangles (the next addTerrainTriangle calls fill it).
  static void allocTerrainTriangles(U32 n);
  // Dropped when the current room is full. A triangle wholly beyond a side
  // of its texture square whose edge texels (every level, clamped; read in
  // prepTerrainBlock) draw nothing under its blend mode takes its room and
  // counts in its run but is not kept: the frame is the same.
  static void addTerrainTriangle(const Point3F &a, const Point3F &b, const Point3F &c, U32 zodiac);
  // Hands over n triangles whose points all lie in the terrain-space box
  // (min, max) when the zodiac's clear sides leave the whole box blank:
  // they count as addTerrainTriangle would count them (their run, and the
  // colour and texture coordinate of last, the last one's third point) and
  // none is kept. False, with nothing done, when some of them might draw.
  static bool addBlankTerrainTriangles(U32 zodiac, const Point2F &min, const Point2F &max, U32 n,
                                       const Point3F &last);
  // The kept triangles.
  static const TerrainTriangle *getTerrainTriangles();
  // Draws the block's kept triangles, blended over the ground, from one
  // vertex array: a draw for each run of triangles with the same texture
  // and blend mode.
  static void renderTerrainZodiacs();
  // On by default; off, every triangle is kept and each of its vertices
  // drawn as its own (for tests). The triangles the last call drew.
  static void setSkipsBlankTriangles(bool skips);
  static U32 getTerrainTrianglesDrawn();

  // What the interior renderer hands over of one interior: its plane,
  // surface, point (16-byte records from x, y, z) and winding tables, and
  // its query for the surfaces that touch an object-space box.
  struct InteriorPlane {
    F32 x, y, z, d;
  };
  struct InteriorSurface {
    U32 windingStart;
    U32 windingCount;
    U16 planeIndex; // bit 15 is a flag
  };
  struct InteriorTables {
    const InteriorPlane *planes;
    const InteriorSurface *surfaces;
    U32 surfaceCount;
    const U8 *points; // 16-byte records
    const U32 *windings;
    // Fills out (room for surfaceCount indices) and count; false when none.
    bool (*collectSurfacesInBox)(const void *interior, const Box3F &box, U32 *out, U32 &count);
    const void *interior;
  };
  // The interior zodiacs that reach the instance, drawn over its surfaces
  // (after the interior is drawn). The radius is not scaled.
  static void renderInteriorZodiacs(const InteriorTables &interior, const MatrixF &worldToObj, const Point3F &scale,
                                    const Box3F &objBox);
  // Whether one surface is drawn under the zodiac's flags, with the
  // object-space centre for the back-face test.
  static bool interiorSurfaceShown(const InteriorTables &interior, U32 surface, U32 flags, const Point3F &centre);
  // The texture coordinates of an object-space point under a zodiac.
  static void zodiacTexCoord(const Point3F &p, const Point3F &centre, F32 radius, F32 cosAngle, F32 sinAngle,
                             F32 &u, F32 &v);
  static U32 getInteriorZodiacCount();
};
