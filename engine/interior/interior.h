// Interior: one BSP body of an interior resource. The tree's planes, the
// textured and null surfaces its solid leaves bound, the zones of the empty
// space and their portals, the convex hulls and bins of collision, the
// light-map pages and the animated-light records. Filled only by read; the
// derived zone and tree data are built at the end of a read.
//
// Plane references carry a flip bit (bit 15); BSP child indices mark leaves
// with bit 15, solid leaves with bit 14, and hold an empty leaf's zone in bits
// 0-13 (4095: no zone). Zone 0 is the outside.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/stringTable.h"
#include "dgl/textureHandle.h"
#include "lightingSystem/lkDetailMapping.h"
#include "vfx/vfxZodiac.h"
#include "math/mBox.h"
#include "math/mColor.h"
#include "math/mPlane.h"
#include "math/mPoint.h"

class AbstractPolyList;
class GBitmap;
class MaterialList;
class MatrixF;
class Stream;
class InteriorSubObject;
struct RayHit;

// A set of distinct u32 values (at most 4096) over an open hash of 4096 slots.
struct UniqueIndexSet {
  static constexpr U32 Capacity = 4096;
  U32 list[Capacity];
  U32 count = 0;
  U32 slots[Capacity];

  void clear();
  void insert(U32 value);
};

class Interior {
public:
  static constexpr U16 PlaneFlip = 0x8000;
  static constexpr U16 LeafFlag = 0x8000;
  static constexpr U16 SolidLeafFlag = 0x4000;
  static constexpr U16 NoZone = 4095;
  static constexpr U32 NullSurfaceFlag = 0x80000000u;
  static constexpr U32 MaxWindingPoints = 32;
  static constexpr U8 SurfaceOutsideVisible = 0x10;

  struct InteriorPoint {
    Point3F point;
    F32 fogCoord = 0.0f;
  };
  struct BSPNode {
    U16 planeIndex, frontIndex, backIndex;
    U16 subtreeZone = 0;
  };
  struct BSPSolidLeaf {
    U32 surfaceIndex;
    U16 surfaceCount;
  };
  struct TexCoordPlanes {
    PlaneF sPlane{0, 0, 0, 0};
    PlaneF tPlane{0, 0, 0, 0};
  };
  struct WindingRange {
    U32 windingStart, windingCount;
  };
  struct Surface {
    U32 windingStart = 0;
    U16 planeIndex = 0;
    U16 textureIndex = 0;
    U32 texGenIndex = 0;
    U16 lightSlotCount = 0;
    U8 surfaceFlags = 0;
    U8 windingCount = 0;
    U32 cornerMask = 0;
    U32 lightSlotStart = 0;
    U8 lightMapOffsetX = 0, lightMapOffsetY = 0, lightMapSizeX = 0, lightMapSizeY = 0;
    // The light-map coordinate code the surface was read with (axis code and
    // shifts); kept so that a write gives the same bytes back.
    U16 lightMapEncoding = 0;
  };
  struct NullSurface {
    U32 windingStart;
    U16 planeIndex;
    U8 surfaceFlags;
    U8 windingCount;
  };
  struct Zone {
    U16 portalStart, portalCount;
    U32 surfaceStart;
    U32 planeStart = 0;
    U16 surfaceCount;
    U16 planeCount = 0;
    U16 zoneFlags;
    U16 spare = 0;
  };
  struct Portal {
    U16 planeIndex, triFanCount;
    U32 triFanStart;
    U16 zoneFront, zoneBack;
  };
  struct AnimatedLight {
    U32 nameIndex, stateIndex;
    U16 stateCount, flags;
    U32 duration;
  };
  struct LightState {
    U8 red, green, blue;
    U32 activeTime, dataIndex;
    U16 dataCount;
  };
  struct LightStateData {
    U32 surfaceIndex, mapIndex;
    U16 lightStateIndex;
  };
  struct ConvexHull {
    F32 minX, maxX, minY, maxY, minZ, maxZ;
    U32 hullStart, surfaceStart, planeStart;
    U16 hullCount, surfaceCount;
    U32 polyListPlaneStart, polyListPointStart, polyListStringStart;
    U16 searchTag = 0;
  };
  struct HullBin {
    U32 binStart = 0, binCount = 0;
  };
  // The lists that the optional second collision set replaces.
  struct CollisionSet {
    std::vector<ConvexHull> convexHulls;
    std::vector<U8> hullEmitStrings;
    std::vector<U32> hullIndices;
    std::vector<U16> hullPlaneIndices;
    std::vector<U32> hullEmitStringIndices;
    std::vector<U32> hullSurfaceIndices;
    std::vector<U16> polyListPlanes;
    std::vector<U32> polyListPoints;
    std::vector<U8> polyListStrings;
    std::vector<NullSurface> nullSurfaces;
    std::vector<Point3F> points;
    std::vector<PlaneF> planes;
    std::vector<U32> windings;
    std::vector<WindingRange> windingRanges;
  };

  Interior();
  ~Interior();
  Interior(const Interior &) = delete;
  Interior &operator=(const Interior &) = delete;

  // The body at the stream's position; false (with a console line) when it
  // is damaged. The derived data are built at its end.
  bool read(Stream &stream);
  bool readSecondaryCollision(Stream &stream);
  // The body in the form read takes; false when a list does not fit it.
  bool write(Stream &stream) const;
  bool writeSecondaryCollision(Stream &stream) const;

  // Derivations run at the end of a read.
  void buildZonePlanes();
  void markSubtreeZones(U16 node);
  void buildSurfaceZones();

  // Loads the materials' textures from the folder once ("NULL", "ORIGIN",
  // "TRIGGER" and "FORCEFIELD" get none), their environment maps and the
  // lighting textures; false, and nothing kept, when a texture is missing.
  // With `file`, a missing texture is named on the console with the file
  // and drawn with a stand-in instead, and the preparation goes on.
  bool prepForRendering(const char *path, const char *file = nullptr);
  // The texture drawn for a material whose own one is missing.
  static TextureHandle standInTexture();
  void computeAverageTexelScale();
  // Every surface with its base texture under the GL lights set up by the
  // caller (moving parts); needs prepForRendering.
  void renderGLLit();
  // One opaque colour per winding entry, sampled from the surfaces' light
  // maps (the body's own pages); alarm colours only with an alarm state.
  void computeVertexColors(std::vector<ColorI> &normal, std::vector<ColorI> &alarm) const;
  // The same from the pages lightMap gives for a light-map index (null
  // leaves the last colour standing).
  void computeVertexColors(std::vector<ColorI> &normal, std::vector<ColorI> &alarm,
                           const std::function<const GBitmap *(U32 index)> &lightMap) const;

  // Zone of the empty leaf holding the point; -1 in solid space or no zone.
  S32 getZoneForPoint(const Point3F &p) const;
  // The surface's kept corner points in fan order; returns their count.
  U32 getSurfaceFan(U32 surface, U32 *out) const;
  // Fan position k of a strip-ordered winding of count points.
  static U32 fanOrder(U32 count, U32 k);
  PlaneF getPlane(U16 index) const
  {
    const PlaneF &p = planes[index & 0x7FFF];
    return (index & PlaneFlip) ? PlaneF(-p.x, -p.y, -p.z, -p.d) : p;
  }
  static bool isLeaf(U16 child) { return (child & LeafFlag) != 0; }
  static bool isSolidLeaf(U16 child) { return (child & (LeafFlag | SolidLeafFlag)) == (LeafFlag | SolidLeafFlag); }

  // Collision queries in object space.
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info);
  bool getHullsForBox(const Box3F &box, U16 *hulls, U32 &count);
  bool buildPolyList(AbstractPolyList *list, const Box3F &box, const MatrixF &mat, const Point3F &scale);
  bool getZonesForBox(const Box3F &box, const MatrixF &mat, U16 *zones, U32 &count) const;
  bool getSurfacesForBox(const Box3F &box, U32 *surfacesOut, U32 &count) const;

  // Visibility from a point through portals: one mark per zone.
  bool scopeZones(S32 startZone, const Point3F &point, U8 *marks) const;

  // Members in the order of the file's body.
  U32 extensionValue = 0;
  std::vector<S32> surfaceZones;
  S32 lightMapHandle = -1;
  U32 detailLevel = 0;
  U32 minPixels = 0;
  F32 averageTexelScale = 0.0f;
  Box3F boundingBox{0, 0, 0, 0, 0, 0};
  Point3F boundingSphereCenter{0, 0, 0};
  F32 boundingSphereRadius = 0.0f;
  std::vector<PlaneF> planes;
  std::vector<InteriorPoint> points;
  std::vector<U8> pointBytes;
  ColorF baseAmbient;
  ColorF alarmAmbient;
  std::vector<BSPNode> bspNodes;
  std::vector<BSPSolidLeaf> bspSolidLeaves;
  bool preparedForRender = false;
  std::unique_ptr<MaterialList> materialList;
  // The materials' detail layers, made on first use.
  lkDetailMapping detailMapping;
  // The surfaces in the form the zodiac renderer reads, made on first use.
  std::vector<vfxZodiacRenderer::InteriorSurface> zodiacSurfaces;
  TextureHandle whiteTexture;
  TextureHandle whiteNoAlphaTexture;
  TextureHandle lightFalloffTexture;
  std::vector<TextureHandle> environmentMaps;
  std::vector<F32> environmentFactors;
  U32 environmentMapCount = 0;
  std::vector<U32> windings;
  std::vector<TexCoordPlanes> texGens;
  std::vector<TexCoordPlanes> lightMapTexGens;
  std::vector<WindingRange> windingRanges;
  std::vector<Surface> surfaces;
  std::vector<NullSurface> nullSurfaces;
  std::vector<U32> solidLeafSurfaces;
  std::vector<Zone> zones;
  std::vector<U16> zonePlanes;
  std::vector<U16> zoneSurfaces;
  std::vector<U16> zonePortalList;
  std::vector<Portal> portals;
  std::vector<std::unique_ptr<InteriorSubObject>> subObjects;
  bool hasAlarmState = false;
  U32 numLightStateEntries = 0;
  std::vector<std::unique_ptr<GBitmap>> lightMaps;
  std::vector<bool> lightMapKeep;
  std::vector<U8> normalLightMapIndices;
  std::vector<U8> alarmLightMapIndices;
  U32 numTriggerableLights = 0;
  std::vector<AnimatedLight> animatedLights;
  std::vector<LightState> lightStates;
  std::vector<LightStateData> stateData;
  std::vector<U8> stateDataBuffer;
  U32 stateDataIgnored = 0;
  std::vector<char> nameBuffer;
  std::vector<ConvexHull> convexHulls;
  std::vector<U8> hullEmitStrings;
  std::vector<U32> hullIndices;
  std::vector<U32> hullEmitStringIndices;
  std::vector<U32> hullSurfaceIndices;
  std::vector<U16> hullPlaneIndices;
  std::vector<U16> polyListPlanes;
  std::vector<U32> polyListPoints;
  std::vector<U8> polyListStrings;
  HullBin hullBins[256];
  std::vector<U16> hullBinIndices;
  U32 hullBinTrailer = 0;
  bool hasSecondaryCollision = false;
  CollisionSet secondaryCollision;
  U16 hullSearchTag = 0;

private:
  // After a read: every index and rectangle inside its list or page.
  bool validate() const;
};
