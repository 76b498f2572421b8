// Drawing a body under the GL lights the caller set up (moving parts): every
// surface with its base texture modulated by the lit colour, normals from the
// surface planes. Special materials (no texture) draw nothing.
#include "interior/interior.h"
#include "interior/interiorRenderPaths.h"

void Interior::renderGLLit()
{
  glEnable(GL_TEXTURE_2D);
  InteriorRenderPaths::Options options;
  options.path = InteriorRenderPaths::Path::GLLit;
  InteriorRenderPaths::drawSurfaces(*this, nullptr, 0, options);
  glDisable(GL_TEXTURE_2D);
}
