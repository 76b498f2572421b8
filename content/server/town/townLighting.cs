// The town's buildings stand still: as shadow casters ($TypeMasks::
// ShadowCasterObjectType) their sun shadows go into the terrain's light map
// when the mission is lit, and the dynamic shadows leave the sun to it.
function townLightingCasters()
{
   %names = "TownHallData HouseData WoodcutterData StonecutterData StorehouseData FarmData WellData StationData BanditTentData";
   for (%i = 0; %i < getWordCount(%names); %i++)
      if (isObject(getWord(%names, %i)))
         getWord(%names, %i).dynamicType = $TypeMasks::ShadowCasterObjectType;
}
townLightingCasters();
