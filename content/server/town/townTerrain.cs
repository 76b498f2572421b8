// The town's terrain file: the copy the terrain editor saved into the user
// data folder, unless the shipped terrain was asked for or there is none.
function townTerrainFile(%shipped)
{
   $Town::userTerrain = "";
   if ($pref::TerrainEditor::useShipped)
      return %shipped;
   if (isFunction("editorUserFile"))
      %user = editorUserFile(%shipped);
   else
      %user = getUserDataDirectory() @ "/" @ %shipped;
   if (!isFile(%user))
      return %shipped;
   echo("Town: terrain " @ %user);
   $Town::userTerrain = %user;
   return %user;
}

// The mission made its terrain block and the block has ground.
function townHasTerrain()
{
   return isObject(Terrain) && Terrain.getClassName() $= "TerrainBlock";
}

// A user copy that does not load or makes nothing usable is kept beside
// itself as "<copy>.damaged", with a line naming it, and the shipped file is
// used; false when it could not be moved.
function userCopySetAside(%copy, %why)
{
   if (!setAsideUserDataFile(%copy))
      return false;
   // Its compiled form goes.
   deleteUserDataFile(getSubStr(%copy, strlen(getUserDataDirectory()) + 1, 1024) @ ".dso");
   error("Editors: the user copy " @ %copy @ " " @ %why @ "; it is set aside as " @ %copy @
      ".damaged and the shipped file is used");
   return true;
}
