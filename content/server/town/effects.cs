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
