#include "terrain/fogScene.h"

void FogScene::render() {}
