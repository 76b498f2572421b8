// The nodes of the town's AI state machines (game/xml/ai_manager.xml). Each
// node's Update leaves its state with ReturnValue(%ai, exit) or stays with
// -1.

function townAIStay(%ai, %stay) { ReturnValue(%ai, %stay ? -1 : 0); }

// Plans the walk to a point; townWalking tells whether it still goes on. A
// path is followed from the next tick on and may end short of a far goal:
// the walk is planned again from there, 30 times and 120 s at most.
function townGo(%ai, %x, %y)
{
   %obj = GetThisObject(%ai);
   %obj.goal = %x SPC %y;
   %obj.goalOfAction = false;
   %obj.walkStart = townNow();
   %obj.walkPlans = 1;
   %obj.walkLast = %obj.walkStart;
   return SetPathToSpot(%ai, %x, %y);
}
// The walk to the running action's point (a move order's), planned from
// the point as the order carried it.
function townGoToAction(%ai)
{
   %obj = GetThisObject(%ai);
   // The goal's text only says when the walker has arrived.
   %obj.goal = GetParameterX(%ai) SPC GetParameterY(%ai);
   %obj.goalOfAction = true;
   %obj.walkStart = townNow();
   %obj.walkPlans = 1;
   %obj.walkLast = %obj.walkStart;
   return SetPathToActionSpot(%ai);
}
function townWalking(%ai)
{
   // The common answer, found natively: still on the way, nothing to plan.
   if (townWalkingSure(%ai))
      return true;
   %obj = GetThisObject(%ai);
   %now = townNow();
   if (%obj.goal $= "" || %now - %obj.walkStart > 120)
      return false;
   if (townDistance(%obj.getPosition(), %obj.goal) < 4)
      return false;
   if (IsFollowingPath(%ai) || %now - %obj.walkLast < 1)
      return true;
   if (%obj.walkPlans >= 30)
      return false;
   %obj.walkPlans++;
   %obj.walkLast = %now;
   if (%obj.goalOfAction)
      return SetPathToActionSpot(%ai);
   return SetPathToSpot(%ai, getWord(%obj.goal, 0), getWord(%obj.goal, 1));
}

// Idle: a few steps about the settler's home or the town hall.
function AISMN_Idle::OnEnter(%this, %ai)
{
   %obj = GetThisObject(%ai);
   %home = isObject(%obj.home) ? %obj.home.getPosition() : "-256 -256";
   %x = getWord(%home, 0) + getRandom(-20, 20);
   %y = getWord(%home, 1) + getRandom(-20, 20);
   townGo(%ai, %x, %y);
}
function AISMN_Idle::Update(%this, %ai)
{
   townAIStay(%ai, townWalking(%ai) || townNow() - GetThisObject(%ai).walkStart < 3);
}

// The woodcutter's round: to the tree the building gave the worker, fell
// it for a while, carry the load to the storehouse. The wood itself comes
// from the tree's pool through the building's production.
function townWorkTarget(%obj)
{
   %ch = KVGQueryInterface(%obj.getId(), $CID_CHARACTER);
   if (!isObject(%ch) || !%ch.hasWork())
      return 0;
   %building = KVGQueryInterface(%ch.getWork(), $CID_BUILDING);
   if (!isObject(%building) || !%building.EmployeesWorkExternally())
      return 0;
   %target = %building.GetEmployeeTarget(%obj.getId());
   return isObject(%target) ? %target : 0;
}
function AISMN_GoChop::OnEnter(%this, %ai)
{
   %obj = GetThisObject(%ai);
   %obj.tree = townWorkTarget(%obj);
   if (!isObject(%obj.tree))
      return;
   %p = %obj.tree.getPosition();
   townGo(%ai, getWord(%p, 0) - 3, getWord(%p, 1));
}
function AISMN_GoChop::Update(%this, %ai)
{
   %obj = GetThisObject(%ai);
   ReturnValue(%ai, (isObject(%obj.tree) && (townWalkingSure(%ai) || townWalking(%ai))) ? -1 : 0);
}
// The work at the tree or rock lasts 5 s from the worker's arrival (a far
// rock's walk is longer than that), with one stroke as it begins: an axe on
// a tree, a pick on a rock.
function AISMN_Chop::OnEnter(%this, %ai)
{
   %obj = GetThisObject(%ai);
   %obj.workStart = townNow();
   if (isObject(%obj.tree) && $Client::haveAudio)
      alxPlay(%obj.tree.getDataBlock().getName() $= "RockData" ? AudioTownPick : AudioTownChop);
}
function AISMN_Chop::Update(%this, %ai)
{
   %obj = GetThisObject(%ai);
   if (!isObject(%obj.tree))
   {
      %obj.carry = false;
      ReturnValue(%ai, 0);
      return;
   }
   if (townNow() - %obj.workStart < 5)
   {
      ReturnValue(%ai, -1);
      return;
   }
   %obj.carry = true;
   ReturnValue(%ai, 0);
}
function AISMN_GoStore::OnEnter(%this, %ai)
{
   %obj = GetThisObject(%ai);
   if (!%obj.carry || !isObject(Storehouse))
      return;
   %p = Storehouse.getPosition();
   townGo(%ai, getWord(%p, 0) - 8, getWord(%p, 1));
}
function AISMN_GoStore::Update(%this, %ai)
{
   %obj = GetThisObject(%ai);
   ReturnValue(%ai, (%obj.carry && (townWalkingSure(%ai) || townWalking(%ai))) ? -1 : 0);
}
function AISMN_Store::Update(%this, %ai)
{
   GetThisObject(%ai).carry = false;
   ReturnValue(%ai, 0);
}

// A move order: to the point of the action. A guard sent there holds it
// until the bandits are gone, however late they come.
function AISMN_MoveTo::OnEnter(%this, %ai)
{
   townGoToAction(%ai);
}
function AISMN_MoveTo::Update(%this, %ai)
{
   %obj = GetThisObject(%ai);
   townAIStay(%ai, townWalking(%ai) || (%obj.guarding && !%obj.ordered));
}
function AISMN_MoveTo::OnExit(%this, %ai)
{
   %obj = GetThisObject(%ai);
   if (!%obj.ordered)
      return;
   %obj.ordered = false;
   echo("Town: " @ townName(%obj) @ " arrived at " @ mFloor(getWord(%obj.getPosition(), 0)) SPC mFloor(getWord(%obj.getPosition(), 1)));
}

// Fighting the fire: to the burning building, douse it ($Town::fireOutAfter
// seconds after setting out).
function AISMN_GoFire::OnEnter(%this, %ai)
{
   townGo(%ai, GetParameterX(%ai) - 6, GetParameterY(%ai));
}
function AISMN_GoFire::Update(%this, %ai)
{
   townAIStay(%ai, isObject($Town::fire) && townWalking(%ai));
}
function AISMN_Douse::Update(%this, %ai)
{
   %at = GetParameterX(%ai) SPC GetParameterY(%ai);
   if (isObject(townBurningAt(%at)) && townNow() - GetThisObject(%ai).walkStart >= $Town::fireOutAfter)
      townFireOut(%at);
   townAIStay(%ai, isObject(townBurningAt(%at)));
}

// Bandits: they wait hidden at the camp until an attack takes them, then go
// for the attack's target; driven off by three settlers near them, or gone
// with their share of the gold once they have waited there for the guards.
$Town::banditWait = 60;
function townRaidGo(%ai)
{
   %obj = GetThisObject(%ai);
   %attack = TownDisasters.getAttackDisaster(%obj.getId());
   if (!isObject(%attack))
      return false;
   %target = townNearest(%attack.GetTarget(%obj.getId()), %obj.getPosition());
   if (!isObject(%target))
      return false;
   %obj.raiding = true;
   %p = %target.getPosition();
   townGo(%ai, getWord(%p, 0) + 8, getWord(%p, 1));
   return true;
}
function AISMN_Raid::OnEnter(%this, %ai)
{
   GetThisObject(%ai).raiding = false;
   townRaidGo(%ai);
}
function AISMN_Raid::Update(%this, %ai)
{
   %obj = GetThisObject(%ai);
   if (!%obj.raiding && !townRaidGo(%ai))
   {
      ReturnValue(%ai, -1);
      return;
   }
   %near = 0;
   for (%i = 0; %i < TownObjects.getCount(); %i++)
   {
      %s = TownObjects.getObject(%i);
      if (%s.getDataBlock().getName() $= "SettlerData" && townDistance(%s.getPosition(), %obj.getPosition()) < 30)
         %near++;
   }
   if (%near >= 3)
   {
      echo("Town: bandit " @ %obj.getId() @ " driven off");
      ReturnValue(%ai, 0);
      return;
   }
   if (townWalking(%ai))
   {
      ReturnValue(%ai, -1);
      return;
   }
   // At the target: a while for the guards to come, then the theft (the
   // attack's, once for all its bandits).
   if (%obj.raidArrived $= "")
      %obj.raidArrived = townNow();
   if (townNow() - %obj.raidArrived >= $Town::banditWait)
   {
      %attack = TownDisasters.getAttackDisaster(%obj.getId());
      if (isObject(%attack) && !%attack.stolen)
      {
         %attack.stolen = true;
         %attack.steal = true;
         %gold = %attack.Steal();
         townSyncResources();
         echo("Town: bandits stole " @ %gold @ " gold at " @ %obj.getPosition() @ " near " @ %near);
      }
      ReturnValue(%ai, 0);
      return;
   }
   ReturnValue(%ai, -1);
}
function AISMN_Flee::OnEnter(%this, %ai)
{
   townGo(%ai, -184, -218);
}
function AISMN_Flee::Update(%this, %ai)
{
   if (townWalking(%ai) && townNow() - GetThisObject(%ai).walkStart < 120)
   {
      ReturnValue(%ai, -1);
      return;
   }
   ReturnValue(%ai, 0);
   townBanditGone(GetThisObject(%ai));
}
