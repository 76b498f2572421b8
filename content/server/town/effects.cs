// The town's effects: the selection ring, a zodiac under each selected
// object, played on the client by a selectron of style 2 (client/townRings.cs).
datablock vfxZodiacData(TownRingZodiac)
{
   texture = "hud/select_ring.png";
   radius = 1.2;
   color = "0.5 1 0.5 0.9";
   showOnInteriors = false;
};

datablock vfxEffectWrapperData(TownRingEffect)
{
   effect = TownRingZodiac;
   posConstraint = "shadow";
   fadeInTime = 0.15;
   fadeOutTime = 0.15;
};

datablock vfxSelectronData(TownRingSelectron)
{
   selectionTypeStyle = 2;
   mainDur = -1;
   addSelectEffect = TownRingEffect;
};

// The target ring: an amber ring that turns under the target of an order,
// played on the client by a selectron of style 3 for a moment
// (client/townRings.cs). The kinds name the style and the ring's size.
datablock vfxZodiacData(TownTargetZodiac)
{
   texture = "hud/select_ring.png";
   radius = 1.0;
   color = "1 0.7 0.1 0.95";
   rotationRate = 120;
   showOnInteriors = false;
};

datablock vfxEffectWrapperData(TownTargetEffect)
{
   effect = TownTargetZodiac;
   posConstraint = "target";
   fadeInTime = 0.1;
   fadeOutTime = 0.3;
};

datablock vfxSelectronData(TownTargetSelectron)
{
   selectionTypeStyle = 3;
   mainDur = -1;
   addSelectEffect = TownTargetEffect;
};

// The shadows: a soft dark zodiac under every settler and building, played
// on the client by a selectron of style 1 that the object's ghost starts
// itself (KVGameObj::AddShadow, from client/townRings.cs). The selectron's
// zodiacScale sizes it to the object.
datablock vfxZodiacData(TownShadowZodiac)
{
   texture = "effects/shadow_blob.png";
   radius = 1.0;
   color = "1 1 1 1";
   showOnInteriors = false;
};

datablock vfxEffectWrapperData(TownShadowEffect)
{
   effect = TownShadowZodiac;
   posConstraint = "shadow";
   fadeInTime = 0.25;
   fadeOutTime = 0.25;
};

datablock vfxSelectronData(TownShadowSelectron)
{
   selectionTypeStyle = 1;
   mainDur = -1;
   addMainEffect = TownShadowEffect;
};

// Every settler's and building's kind names the shadow as its decal and
// the target ring with its size. A
// building's bounding sphere takes in its roof: its shadow is kept to
// little more than its foot.
function townSetShadowDecals()
{
   for (%i = 0; %i < DataBlockGroup.getCount(); %i++)
   {
      %db = DataBlockGroup.getObject(%i);
      if (%db.getClassName() !$= "KVGameObjData")
         continue;
      if (%db.category $= "settlers")
      {
         %db.shadowDecal = "TownShadowSelectron";
         %db.targetRing = 3;
         %db.targetRadius = 1.5;
      }
      else if (%db.category $= "buildings")
      {
         %db.shadowDecal = "TownShadowSelectron";
         %db.shadowScale = 0.6;
         %db.targetRing = 3;
         %db.targetRadius = 6;
      }
   }
}
townSetShadowDecals();
