// The disasters' and spawn points' questions about the town's resources and
// the game objects they make, answered by the areas that own them: the
// server resource object (counts, removal, earned experience) and the game
// object's health.
#include "game/UI/HUD/kvResource.h"
#include "game/UI/HUD/kvResourceCap.h"
#include "game/UI/HUD/kvResourceStack.h"
#include "game/World/Disasters/kvDisaster.h"
#include "game/World/ObjectSystem/kvGameObj.h"
#include "game/World/Spawn/spawnLinks.h"

namespace KVG {

namespace {

KVResourceCap *serverCap(S32 type)
{
  KVResource *resource = KVResourceStack::GetServerResource();
  return resource ? resource->GetCap(type) : nullptr;
}

bool resourceCount(S32 type, S64 *count)
{
  KVResourceCap *cap = serverCap(type);
  if (!cap || !count)
    return false;
  *count = cap->GetCount();
  return true;
}

// Down to the cap's minimum at most.
void removeResource(S32 type, S64 amount)
{
  KVResourceCap *cap = serverCap(type);
  if (!cap || amount <= 0)
    return;
  const S64 left = cap->GetCount() - amount;
  cap->SetCount(left < cap->GetMin() ? cap->GetMin() : left);
}

struct Registration {
  Registration()
  {
    DisasterWorldHooks &world = DisasterWorld();
    world.resourceCount = resourceCount;
    world.removeResource = removeResource;
    world.hasResourceObject = [] { return KVResourceStack::GetServerResource() != nullptr; };
    world.progress = [] { return KVResourceStack::GetServerResource() ? KVResource::GetExperienceEarned() : 0.0f; };
    SpawnObjects().setFullHealth = [](SimObject *object) {
      if (KVGameObj *gameObject = dynamic_cast<KVGameObj *>(object))
        gameObject->SetHealth(gameObject->GetMaxHealth());
    };
  }
} gRegistration;

} // namespace

} // namespace KVG
