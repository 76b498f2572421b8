// The set-up of a frame test of shapes in a real OpenGL window (Mesa's
// software renderer, SDL's offscreen driver), over the sim fixture of the
// test binary (SimTest, with SetUp and TearDown): a scratch folder of the
// process's own holding the kvshape shapes (KV_SHAPES_DIR), a fresh resource
// manager that reads shapes, terrain files and PNGs, the window, the texture
// manager and both scene graphs. Without a display the case is skipped.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/fileStream.h"
#include "console/core/console.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "sceneGraph/sceneState.h"
#include "support/glFrame.h"
#include "terrain/sky.h"
#include "terrain/terrFile.h"
#include "lightingSystem/lightInfo.h"
#include "terrain/terrRender.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

// The mean colour of a pixel rectangle of a frame.
inline ColorF frameMeanColour(const GBitmap &frame, const RectI &r)
{
  F64 c[3] = {0, 0, 0};
  for (S32 y = r.point.y; y < r.point.y + r.extent.y; ++y)
    for (S32 x = r.point.x; x < r.point.x + r.extent.x; ++x) {
      ColorI p;
      frame.getColor(U32(x), U32(y), p);
      c[0] += p.red, c[1] += p.green, c[2] += p.blue;
    }
  const F64 n = F64(r.extent.x) * r.extent.y;
  return ColorF(F32(c[0] / n), F32(c[1] / n), F32(c[2] / n), 1.0f);
}

// A light of the frame's light set: its record joins each frame's lights.
class FramePointLight : public LightSource {
public:
  void registerLights(LightManager *manager, bool lightingPass) override
  {
    if (!lightingPass)
      manager->addLight(&mLight);
  }
  LightInfo mLight;
};

// A light set member that puts its light into a special slot.
class SlotLight : public LightSource {
public:
  void registerLights(LightManager *manager, bool lightingPass) override
  {
    if (!lightingPass && light)
      manager->setSpecialLight(slot, light);
  }
  LightInfo *light = nullptr;
  U32 slot = 0;
};

template <class SimTest> class ShapeFrameFixture : public SimTest {
protected:
  LightInfo mStandInSun;
  SlotLight mSlotLights[2];
  ShapeFrameFixture(const char *name, S32 width, S32 height) : mName(name), mWidth(width), mHeight(height) {}

  void SetUp() override
  {
    namespace fs = std::filesystem;
    SimTest::SetUp();
    mHome = fs::current_path();
    mScratch = mHome / (std::string(mName) + "_" + std::to_string(::getpid()));
    fs::remove_all(mScratch);
    fs::create_directories(mScratch);
    fs::current_path(mScratch);
    fs::copy(KV_SHAPES_DIR, "shapes", fs::copy_options::recursive);
    // The dynamic lights' falloff the terrain draws them with.
    fs::create_directories("common/lighting");
    std::error_code noFalloff;
    fs::copy_file(fs::path(KV_SHAPES_DIR).parent_path() / "common/lighting/lightFalloffMono.png",
                  "common/lighting/lightFalloffMono.png", noFalloff);
    ResManager::destroy();
    ResManager::create();
    ResourceManager->registerExtension(".dts", TSShape::createFromStream);
    ResourceManager->registerExtension(".ter", loadTerrainFile);
    ResourceManager->registerExtension(".png", readPng);
    if (!glFrame::openWindow(mWidth, mHeight, mName))
      GTEST_SKIP() << "no display to open an OpenGL window on";
    mWindowOpen = true;
    TextureManager::create();
    createSceneGraphs();
    SceneState::resetRenderImagePool();
  }

  // A scene without a Sun: a grey light from above in the sun's slot (a
  // light record's own colour is black).
  void useStandInSun()
  {
    mStandInSun.mDirection.set(0.0f, 0.0f, -1.0f);
    mStandInSun.mColor.set(0.5f, 0.5f, 0.5f, 1.0f);
    mStandInSun.mAmbient.set(0.3f, 0.3f, 0.3f, 1.0f);
    mStandInSun.mCastsShadows = false;
    putInSpecialSlot(0, &mStandInSun);
  }

  // As a sun does: the light takes the slot at every collection of the
  // frame's lights (which empties the slots first).
  void putInSpecialSlot(U32 slot, LightInfo *light)
  {
    mSlotLights[slot & 1].light = light;
    mSlotLights[slot & 1].slot = slot & 1;
    gClientLightManager().addToLightSet(&mSlotLights[slot & 1]);
    gClientLightManager().setSpecialLight(slot & 1, light);
  }

  void TearDown() override
  {
    for (SlotLight &slotLight : mSlotLights) {
      gClientLightManager().removeFromLightSet(&slotLight);
      if (slotLight.light && gClientLightManager().getSpecialLight(slotLight.slot) == slotLight.light)
        gClientLightManager().setSpecialLight(slotLight.slot, nullptr);
      slotLight.light = nullptr;
    }
    SimTest::TearDown(); // the ghosts leave their scenes and give their textures back
    if (mWindowOpen) {
      destroySceneGraphs();
      SceneState::freeRenderImagePool();
      clearTerrainTextureCache();
      TSShapeInstance::releaseFogTexture(); // the shapes' fog texture goes with the manager
      TextureManager::destroy();
    }
    glFrame::closeWindow();
    ResManager::destroy();
    ResManager::create();
    std::filesystem::current_path(mHome);
    std::filesystem::remove_all(mScratch);
  }

  // The client scene through SceneGraph::renderScene from a camera at `eye`
  // turned by `turn`, on mBackground, the frustum 1 x 0.75 at 0.5 m out to
  // farPlane; the frame read back before the swap (the caller deletes it).
  GBitmap *renderSceneFrom(const Point3F &eye, const EulerF &turn, F64 farPlane = 500, bool cullOff = false)
  {
    glViewport(0, 0, mWidth, mHeight);
    glClearColor(mBackground.red, mBackground.green, mBackground.blue, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    if (cullOff)
      glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    dglSetViewport(RectI(0, 0, mWidth, mHeight));
    dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, farPlane);
    glMatrixMode(GL_MODELVIEW);
    MatrixF camera(turn);
    camera.setColumn(3, eye);
    camera.inverse();
    glLoadIdentity();
    dglMultMatrix(&camera);
    gClientSceneGraph->renderScene(nullptr, 0xFFFFFFFF);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    GBitmap *frame = glFrame::readBackBuffer(mWidth, mHeight);
    Video::swapBuffers();
    return frame;
  }

  static ResourceInstance *readPng(Stream &stream) { return GBitmap::findLoader(".png")->create(stream); }

  // Writes the shape at `from`, changed by change(shape) (false: refused),
  // to `to` below the scratch folder; the changed copy leaves the resource
  // manager, the file keeps the change.
  template <class Change> static bool writeChangedShape(const char *from, const char *to, Change change)
  {
    bool written = false;
    {
      Resource<TSShape> resource(ResourceManager->load(from));
      TSShape *shape = resource;
      FileStream out;
      written = shape && change(*shape) && out.open(to, File::Write) && shape->write(out);
    }
    ResourceManager->purge();
    return written;
  }

  // The box's last object (its lid) in a translucent copy of its material,
  // with the extra material flags (Additive: the background shows through
  // the opaque texture).
  static bool makeLastObjectTranslucent(TSShape &shape, U32 extraFlags = 0)
  {
    if (shape.objects.size() < 2 || !shape.materialList)
      return false;
    const U32 slot = shape.materialList->size();
    shape.materialList->push(shape.materialList->getMaterialName(0),
                             shape.materialList->getFlags(0) | TSMaterialList::Translucent | extraFlags);
    const TSShape::Object &lid = shape.objects[shape.objects.size() - 1];
    for (S32 k = 0; k < lid.numMeshes; k++)
      if (TSMesh *mesh = shape.meshes[lid.startMeshIndex + k])
        for (TSMesh::Primitive &p : mesh->primitives)
          p.matIndex = (p.matIndex & ~U32(TSMesh::Primitive::MaterialMask)) | slot;
    return true;
  }

  // How much redder the rectangle of render()'s frame turns with a pure red
  // environment map standing for the sky's (mean red minus green, less the
  // same without the map). Makes a sky when the scene has none.
  template <class Render> F32 rednessOfARedEnvironmentMap(Render render, const RectI &area)
  {
    GBitmap *plain = render();
    GBitmap *bitmap = new GBitmap(16, 16, false, GBitmap::FormatRGBA32);
    for (U32 y = 0; y < 16; y++)
      for (U32 x = 0; x < 16; x++) {
        U8 *p = bitmap->getAddress(x, y);
        p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
      }
    static TextureHandle map;
    map = TextureHandle(nullptr, bitmap, TexKeepBitmap, true);
    if (!gClientSceneGraph->getCurrentSky()) {
      Con::evaluate("new Sky() { visibleDistance = 400; fogDistance = 300; fogColor = \"0 0 0 1\"; };", false,
                    nullptr);
      for (U32 i = 0; i < 10 && !gClientSceneGraph->getCurrentSky(); ++i)
        this->frame(32);
    }
    Sky *sky = gClientSceneGraph->getCurrentSky();
    EXPECT_NE(sky, nullptr);
    if (sky)
      sky->setEnvironmentMap(map);
    GBitmap *mapped = render();
    if (sky)
      sky->setEnvironmentMap(TextureHandle());
    map = TextureHandle();
    const ColorF a = frameMeanColour(*plain, area), b = frameMeanColour(*mapped, area);
    delete plain;
    delete mapped;
    return (b.red - b.green) - (a.red - a.green);
  }

  ColorF mBackground{0, 0, 0, 1};
  const char *mName;
  S32 mWidth, mHeight;
  std::filesystem::path mHome, mScratch;
  bool mWindowOpen = false;
};
