// The disasters' questions to the areas above them: the local client's god
// camera and the HUD's icons. The questions of buildings,
// characters and the town's resources are filled by the components.
#include "console/sim/simBase.h"
#include "game/HUD/kvItemBase.h"
#include "game/UI/cCmpGodCam.h"
#include "game/UI/kvCamera.h"
#include "game/Disasters/kvDisaster.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/gameConnection.h"

namespace KVG {

namespace {

void shakeCamera(F32 seconds, F32 distance)
{
  GameConnection *connection = GameConnection::getLocalClientConnection();
  KVCamera *camera = connection ? dynamic_cast<KVCamera *>(connection->getControlObject()) : nullptr;
  if (CCmpGodCam *god = camera ? dynamic_cast<CCmpGodCam *>(camera->GetCameraComponent()) : nullptr)
    god->Shake(seconds, distance);
}

KVImage *icon(const char *name) { return name && *name ? dynamic_cast<KVImage *>(Sim::findObject(name)) : nullptr; }

struct Registration {
  Registration()
  {
    DisasterWorldHooks &world = DisasterWorld();
    world.shakeCamera = shakeCamera;
    world.iconActive = [](const char *name, bool *active) {
      KVImage *image = icon(name);
      if (image && active)
        *active = image->isVisible();
      return image != nullptr;
    };
    world.setIconActive = [](const char *name, bool active) {
      if (KVImage *image = icon(name))
        image->SetShown(active);
    };
  }
} gRegistration;

} // namespace

} // namespace KVG
