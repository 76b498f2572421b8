// Turning masks into terrain material layers.
#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "editor/terraformer/terraformer.h"
#include "platform/platformFile.h"
#include "terrain/terrData.h"

#include <algorithm>
#include <memory>

// Combines mask registers by multiplication, and turns masks paired with material names into the
// terrain's blend weights. For the second job, names are reduced to distinct material slots, each
// grid point's mask values are added per slot, weak weights are cut, and the rest is scaled to
// bytes in the alpha maps. The block is rebuilt and refreshed only after all points are written. A
// console variable also makes it paint the same masks into a picture file.
bool Terraformer::mergeMasks(const std::vector<S32> &sources, S32 dst) {
  Heightfield &d = getRegister(dst);
  // These pointers are held while further registers are fetched, so getRegister must not move
  // registers it has already handed out.
  std::vector<Heightfield *> regs;
  for (S32 n : sources)
    regs.push_back(&getRegister(n));
  if (regs.empty()) {
    d.fill(0.0f);
    return true;
  }
  // Multiply into a scratch copy so that the destination may be a source.
  Heightfield &product = getScratchRegister(0);
  // The first source seeds the product, so the loop starts at 1. Masks of 0.5 and 0.5 give 0.25,
  // and a 0 in one finite mask gives 0.
  product.copyFrom(*regs[0]);
  F32 *p = product.data();
  for (size_t r = 1; r < regs.size(); ++r) {
    // Reads product.count() values from each source, so the registers must all have the same size.
    const F32 *v = regs[r]->data();
    for (size_t i = 0, n = product.count(); i < n; ++i)
      p[i] *= v[i];
  }
  d.copyFrom(product);
  return true;
}

namespace {

// The weights of one point: the masks' values added per material, the
// 0.15 cut, and the largest weight kept when the cut leaves none.
void pointAlphas(const F32 *values, const S32 *material, size_t masks, U8 alpha[TerrainFile::MaterialSlots]) {
  F32 w[TerrainFile::MaterialSlots] = {};
  F32 sum = 0.0f;
  for (size_t k = 0; k < masks; ++k) {
    // Masks that share a material add up. Values 0.6, 0.1, 0.3 for materials 0, 1, 0 give weights
    // 0.9 and 0.1; the cut at 0.15 drops the second, and material 0 gets 255.
    w[material[k]] += values[k];
    sum += values[k];
  }
  // A point that no mask covers goes wholly to slot 0, which also keeps the divisor below from
  // being zero.
  if (masks == 0 || sum == 0.0f) {
    w[0] = 1.0f;
    sum = 1.0f;
  }
  S32 largest = 0;
  for (S32 i = 1; i < TerrainFile::MaterialSlots; ++i)
    if (w[i] > w[largest])
      largest = i;
  // Saved now, because the cut zeroes weights in place.
  const F32 keep = w[largest];
  F32 total = 0.0f;
  for (F32 &v : w) {
    if (v < 0.15f * sum)
      v = 0.0f;
    total += v;
  }
  // Seven or more equal weights are each under 0.15 of the sum, so the cut can remove them all.
  if (total <= 0.0f) {
    std::fill(std::begin(w), std::end(w), 0.0f);
    w[largest] = keep > 0.0f ? keep : 1.0f;
    total = w[largest];
  }
  // The cast truncates, so two equal weights give 127 and 127, which add up to 254.
  for (S32 i = 0; i < TerrainFile::MaterialSlots; ++i)
    alpha[i] = U8(std::clamp(S32(w[i] / total * 255.0f), 0, 255));
}

// A material's picture: the terrain's texture lookup, null when none loads.
GBitmap *materialBitmap(const std::string &name) {
  if (GBitmap *b = TextureManager::loadBitmapFile(TextureManager::getTerrainTexturePath(name.c_str()), false))
    return b;
  return TextureManager::loadBitmapFile(name.c_str(), false);
}

} // namespace

bool Terraformer::setMaterials(TerrainBlock *block, const std::vector<S32> &masks,
                               const std::vector<std::string> &names) {
  // Names may outnumber masks: the extra ones take a slot but get no weight from a mask.
  TerrainFile *file = block ? block->getFile() : nullptr;
  if (!file || masks.size() > names.size())
    return false;
  std::vector<Heightfield *> regs;
  for (S32 n : masks)
    regs.push_back(&getRegister(n));
  std::vector<std::string> distinct;
  std::vector<S32> material;
  for (size_t k = 0; k < names.size(); ++k) {
    // Case is ignored: "Grass", "Rock", "grass" give two distinct names and the slots 0, 1, 0.
    size_t i = 0;
    while (i < distinct.size() && dStricmp(distinct[i].c_str(), names[k].c_str()) != 0)
      ++i;
    if (i == distinct.size())
      distinct.push_back(names[k]);
    material.push_back(S32(i));
  }
  // This check also bounds the slot numbers that later index the weights and alpha maps.
  if (distinct.size() > size_t(TerrainFile::MaterialSlots)) {
    Con::printf("maximum number of DML Material Exceeded");
    return false;
  }
  // The pointers refer into the strings of distinct, which must stay unchanged until
  // setMaterialNames returns.
  std::vector<const char *> namePtrs;
  for (const std::string &n : distinct)
    namePtrs.push_back(n.c_str());
  block->setMaterialNames(S32(namePtrs.size()), namePtrs.data());

  U8 *alphaMaps[TerrainFile::MaterialSlots];
  for (S32 i = 0; i < TerrainFile::MaterialSlots; ++i)
    alphaMaps[i] = file->getMaterialAlphaMap(i);
  // Points beyond the register wrap; the maps are always 256 x 256.
  std::vector<F32> values(regs.size());
  for (S32 y = 0; y < TerrainFile::BlockSize; ++y)
    for (S32 x = 0; x < TerrainFile::BlockSize; ++x) {
      S32 base = 0;
      F32 best = 0.0f;
      for (size_t k = 0; k < regs.size(); ++k) {
        values[k] = regs[k]->at(x, y);
        // The base material follows the strongest single mask, not the sum per material. On a tie
        // the earlier mask wins, and without a positive value slot 0 stays.
        if (values[k] > best) {
          best = values[k];
          base = material[k];
        }
      }
      U8 alpha[TerrainFile::MaterialSlots];
      pointAlphas(values.data(), material.data(), regs.size(), alpha);
      const S32 index = TerrainFile::pointIndex(x, y);
      for (S32 i = 0; i < TerrainFile::MaterialSlots; ++i)
        alphaMaps[i][index] = alpha[i];
      file->baseMaterialMap[index] = U8(base);
    }
  // Must follow the loop, as the rebuild is meant to see the finished maps.
  rebuildTerrainFile(block);
  block->refreshMaterials();
  // Beside the other editors' files in the user data folder.
  if (Con::getBoolVariable("$terrainTestBmp", false)) {
    char path[1024];
    dSprintf(path, sizeof(path), "%s/terrain.png", Platform::getUserDataDirectory());
    writeTestPicture(masks, names, path);
  }
  return true;
}

bool Terraformer::writeTestPicture(const std::vector<S32> &masks, const std::vector<std::string> &names,
                                   const char *path) {
  // The register is borrowed from the terraformer; the picture is owned and freed with the layer.
  struct Layer {
    const Heightfield *reg;
    std::unique_ptr<GBitmap> picture;
  };
  std::vector<Layer> layers;
  // A mask whose picture does not load is left out, and the remaining layers share its part.
  for (size_t k = 0; k < masks.size() && k < names.size(); ++k)
    if (GBitmap *b = materialBitmap(names[k]))
      layers.push_back({&getRegister(masks[k]), std::unique_ptr<GBitmap>(b)});
  if (layers.empty())
    return false;
  constexpr U32 Side = 2048;
  GBitmap out(Side, Side, false, GBitmap::FormatRGB24);
  std::vector<F32> sample(layers.size());
  // Red, green and blue of a texel (grey pictures give their one channel).
  auto texel = [](const GBitmap &b, U32 x, U32 y, U8 rgb[3]) {
    const U8 *c = b.getAddress(x % b.getWidth(), y % b.getHeight());
    const bool colour = b.getBytesPerPixel() >= 3;
    rgb[0] = c[0], rgb[1] = colour ? c[1] : c[0], rgb[2] = colour ? c[2] : c[0];
  };
  for (U32 py = 0; py < Side; ++py)
    for (U32 px = 0; px < Side; ++px) {
      // Eight pixels span one grid step, so 2048 pixels cover 256 points. Pixel 20 lies at grid 2,
      // fraction 0.5.
      const S32 gx = S32(px / 8), gy = S32(py / 8);
      const F32 fx = F32(px % 8) / 8.0f, fy = F32(py % 8) / 8.0f;
      F32 sum = 0.0f;
      for (size_t k = 0; k < layers.size(); ++k) {
        // The grid wraps, as the registers do.
        const Heightfield &r = *layers[k].reg;
        const F32 top = r.at(gx, gy) + (r.at(gx + 1, gy) - r.at(gx, gy)) * fx;
        const F32 bottom = r.at(gx, gy + 1) + (r.at(gx + 1, gy + 1) - r.at(gx, gy + 1)) * fx;
        const F32 v = top + (bottom - top) * fy;
        // Squaring favours the stronger mask: 0.8 and 0.4 become 0.64 and 0.16, shares of 80 and
        // 20 percent.
        sample[k] = v * v;
        sum += sample[k];
      }
      U8 *dst = out.getAddress(px, py);
      if (sum > 0.0f) {
        S32 rgb[3] = {0, 0, 0};
        for (size_t k = 0; k < layers.size(); ++k) {
          U8 c[3];
          texel(*layers[k].picture, px, py, c);
          const F32 f = sample[k] / sum;
          for (S32 i = 0; i < 3; ++i)
            rgb[i] += S32(F32(c[i]) * f + 0.5f);
        }
        // Each share is rounded up on its own, so two halves of 255 give 128 + 128 = 256, hence
        // the cap.
        for (S32 i = 0; i < 3; ++i)
          dst[i] = U8(std::min(rgb[i], 255));
      } else {
        U8 c[3];
        texel(*layers[0].picture, px, py, c);
        dst[0] = c[0], dst[1] = c[1], dst[2] = c[2];
      }
    }
  FileStream stream;
  if (!ResourceManager->openFileForWrite(stream, path))
    return false;
  const bool ok = out.writePNG(stream);
  return stream.finish(ok);
}
