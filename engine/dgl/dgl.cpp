#include "dgl/dgl.h"

// The base state belongs to the drawing layer, which sets nothing yet.
void dglResetRenderState() {}
