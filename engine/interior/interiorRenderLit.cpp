// Drawing a body under the GL lights the caller set up (moving parts): every
// surface with its base texture modulated by the lit colour, normals from the
// surface planes. Special materials (no texture) draw nothing.
#include "dgl/materialList.h"
#include "interior/interior.h"
#include "platform/platformGL.h"

void Interior::renderGLLit()
{
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4f(1, 1, 1, 1);
  for (U32 i = 0; i < U32(surfaces.size()); ++i) {
    const Surface &s = surfaces[i];
    if (!s.windingCount || !materialList || s.textureIndex >= materialList->size())
      continue;
    const GLuint base = materialList->getMaterial(s.textureIndex).getGLTexture();
    if (!base)
      continue;
    glBindTexture(GL_TEXTURE_2D, base);
    const PlaneF plane = getPlane(s.planeIndex);
    const TexCoordPlanes &tg = texGens[s.texGenIndex];
    U32 fan[MaxWindingPoints];
    const U32 n = getSurfaceFan(i, fan);
    glBegin(GL_POLYGON);
    glNormal3f(plane.x, plane.y, plane.z);
    for (U32 k = 0; k < n; ++k) {
      const Point3F &p = points[fan[k]].point;
      glTexCoord2f(mDot(tg.sPlane, p) + tg.sPlane.d, mDot(tg.tPlane, p) + tg.tPlane.d);
      glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_TEXTURE_2D);
}
