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
      if (isObject($Town::ring[%obj]))
         continue;
      %ghost = townGhostOf(%obj);
      if (!isObject(%ghost))
         continue;
      %ring = startSelectron(%ghost, 2);
      if (!%ring)
         continue;
      %ring.addConstraint(%ghost, "shadow");
      $Town::ring[%obj] = %ring;
      $Town::ringed = $Town::ringed $= "" ? %obj : $Town::ringed SPC %obj;
   }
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
   if ($Client::screen !$= "mission" || !isObject(TownObjects))
      return;
   for (%i = 0; %i < TownObjects.getCount(); %i++)
   {
      %ghost = townGhostOf(TownObjects.getObject(%i));
      if (isObject(%ghost) && %ghost.isMethod("UpdateShadowSub"))
         %ghost.UpdateShadowSub();
   }
   $Town::shadowSweep = schedule(500, 0, townShadows);
}
