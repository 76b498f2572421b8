// The selection rings: a selectron (style 2) under the ghost of each
// selected object, ended when the object leaves the selection.
function townRings()
{
   %keep = "";
   for (%i = 0; %i < getWordCount($Town::ringed); %i++)
   {
      %obj = getWord($Town::ringed, %i);
      %selected = false;
      for (%k = 0; %k < getWordCount($Town::selection); %k++)
         if (getWord($Town::selection, %k) == %obj)
            %selected = true;
      if (%selected && isObject($Town::ring[%obj]))
         %keep = %keep $= "" ? %obj : %keep SPC %obj;
      else
      {
         if (isObject($Town::ring[%obj]))
            $Town::ring[%obj].stopSelectron();
         $Town::ring[%obj] = "";
      }
   }
   $Town::ringed = %keep;
   for (%i = 0; %i < getWordCount($Town::selection); %i++)
   {
      %obj = getWord($Town::selection, %i);
      if (isObject($Town::ring[%obj]) || !isObject(%obj))
         continue;
      %ring = startSelectron(%obj, 2);
      if (!%ring)
         continue;
      %ring.addConstraint(%obj, "shadow");
      $Town::ring[%obj] = %ring;
      $Town::ringed = $Town::ringed $= "" ? %obj : $Town::ringed SPC %obj;
   }
}

// The target ring: the object under the right button, the target of the
// order, shows the ring of its kind's targetRing style sized by its
// targetRadius under its ghost for $Town::targetRingMS; a new target ends
// the last one's ring.
$Town::targetRingMS = 1500;
function townTargetRing(%ghost)
{
   if (!isObject(%ghost))
      return 0;
   %data = %ghost.getDataBlock();
   if (%data.targetRing < 0)
      return 0;
   townTargetRingEnd();
   %ring = startSelectron(%ghost, %data.targetRing);
   if (!%ring)
      return 0;
   if (%data.targetRadius > 0)
      %ring.zodiacScale = %data.targetRadius;
   %ring.addConstraint(%ghost, "target");
   $Town::targetRing = %ring;
   echo("Town: target " @ townName(%ghost));
   $Town::targetRingEnd = schedule($Town::targetRingMS, 0, townTargetRingEnd);
   return %ring;
}
function townTargetRingEnd()
{
   cancel($Town::targetRingEnd);
   if (isObject($Town::targetRing))
      $Town::targetRing.stopSelectron();
   $Town::targetRing = "";
}

// The shadows: every half second each town object's ghost brings its
// shadow selectron up to date (KVGameObj::UpdateShadow adds it once, or
// ends it while the object is hidden or fading). Ends with the mission.
if ($pref::Shadows::Available $= "")
   $pref::Shadows::Available = true;

function townShadows()
{
   cancel($Town::shadowSweep);
   $Town::shadowSweep = "";
   if ($Client::screen !$= "mission" || !isObject(ServerConnection))
      return;
   // The town's own objects' ghosts: the bandits and the train go without.
   updateGameObjShadows(ServerConnection, " buildings settlers props track ");
   $Town::shadowSweep = schedule(500, 0, townShadows);
}
