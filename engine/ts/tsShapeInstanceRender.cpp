// Drawing a shape instance.
#include "ts/tsShapeInstance.h"

void TSShapeInstance::render() { renderDetail(mCurrentDetail); }
void TSShapeInstance::renderDetail(S32) {}
void TSShapeInstance::MeshObjectInstance::render(S32, TSMaterialList *) {}
