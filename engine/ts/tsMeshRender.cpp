// Drawing meshes.
#include "ts/tsMesh.h"
#include "ts/tsShape.h"

class TSLastDetail;
void deleteLastDetail(TSLastDetail *) {}

void TSMesh::render(S32, S32, TSMaterialList *) {}
void TSSkinMesh::render(S32 frame, S32 matFrame, TSMaterialList *materials)
{
  updateSkin(smNodeTransforms);
  TSMesh::render(frame, matFrame, materials);
}
void TSSortedMesh::render(S32 frame, S32 matFrame, TSMaterialList *materials)
{
  TSMesh::render(frame, matFrame, materials);
}
void TSShape::setupBillboardDetails(TSShapeInstance *) {}
