// Turning masks into terrain material layers.
#include "editor/terraformer/terraformer.h"

bool Terraformer::mergeMasks(const std::vector<S32> &sources, S32 dst) {
  Heightfield &d = getRegister(dst);
  std::vector<Heightfield *> regs;
  for (S32 n : sources)
    regs.push_back(&getRegister(n));
  if (regs.empty()) {
    d.fill(0.0f);
    return true;
  }
  // Multiply into a scratch copy so that the destination may be a source.
  Heightfield &product = getScratchRegister(0);
  product.copyFrom(*regs[0]);
  F32 *p = product.data();
  for (size_t r = 1; r < regs.size(); ++r) {
    const F32 *v = regs[r]->data();
    for (size_t i = 0, n = product.count(); i < n; ++i)
      p[i] *= v[i];
  }
  d.copyFrom(product);
  return true;
}
