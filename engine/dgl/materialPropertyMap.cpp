#include "dgl/materialPropertyMap.h"

IMPLEMENT_CONOBJECT(MaterialPropertyMap);

MaterialPropertyMap::MaterialPropertyMap() = default;
