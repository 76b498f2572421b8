// The town's terrain file: the copy the terrain editor saved into the user
// data folder, unless the shipped terrain was asked for or there is none.
function townTerrainFile(%shipped)
{
   if ($pref::TerrainEditor::useShipped)
      return %shipped;
   if (isFunction("editorUserFile"))
      %user = editorUserFile(%shipped);
   else
      %user = getUserDataDirectory() @ "/" @ %shipped;
   if (!isFile(%user))
      return %shipped;
   echo("Town: terrain " @ %user);
   return %user;
}
