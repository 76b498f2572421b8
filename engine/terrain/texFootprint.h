// The game's terrain textures in play: each of the 8 textures limits what
// may stand on it (a texture-footprint kind with a detail tile's state
// bits) and may be repainted on removal; one is the road. Objects paint
// textures under their footprints, and the AI's map set-up applies the kinds
// to the detail grid.
#pragma once

#include "math/mPoint.h"
#include "platform/types.h"

namespace bf2terr {

class GridObject;
class footPrint;

constexpr F32 kRoadWeight = 40.0f;

S32 getRoadTextureIndex();
// The "$Texture::Road" variable now, 0 when empty.
S32 readRoadTextureVariable();
// False (nothing changed) for an index above 7 or a kind above 3.
bool setTextureFootprint(U32 texture, U32 kind);
bool setTextureReplacement(U32 texture, bool replaceable);
// The kind of a texture index; 3 for an index outside 0-7.
S32 getTextureFootprintKind(S32 texture);
bool isTextureReplaceable(S32 texture);
// Back to kind 3, replaceable, road index 2.
void resetTextureFootprints();

// The lowest material with weight at a grid point (wrapped), 0 without a terrain.
S32 getTerrainTextureAt(S32 x, S32 y);

// Paints one terrain grid point at full strength with a fresh tile variant;
// nothing for texture -1, outside the terrain grid, without a terrain or
// under a marked water tile.
void paintGridPoint(S32 x, S32 y, S32 texture);
void paintFootprintTexture(S32 x0, S32 y0, const footPrint &footprint, GridObject *data, S32 texture);
void paintObjectTexture(GridObject *object, S32 texture);
// The restore step of removal at one detail cell of a removed footprint:
// the ground kind the cell takes; painted tells whether a texture changed.
S32 restoreFootprintTexture(S32 x, S32 y, GridObject *data, bool &painted);
// Rebuilds the terrain's materials over a grid-point rectangle, on the
// local client's copy where there is one.
void refreshTerrainMaterials(const Point2I &from, const Point2I &to);
void applyTextureFootprints();

} // namespace bf2terr
