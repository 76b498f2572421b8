// Rows of faults that once ended, hung or corrupted the game, each now a
// plain answer (run by runKvgame.cmake, case "fault-rows", in a game folder
// holding rows/picture.png and rows/box.dts). Every row prints "R: ...".
enableWinConsole(true);

// A long preference is written whole and reads back whole.
$pref::Row::long = "";
for (%i = 0; %i < 300; %i++)
   $pref::Row::long = $pref::Row::long @ "0123456789";
export("$pref::Row::*", "rows/prefs.cs");
$pref::Row::long = "";
exec("rows/prefs.cs");
echo("R: export " @ strlen($pref::Row::long));

// Files of the wrong kind named as shapes or terrain.
showShapeLoad("rows/picture.png");
echo("R: showShapeLoad picture done");
%s = new TSStatic() { shapeName = "rows/picture.png"; };
echo("R: TSStatic picture " @ isObject(%s));
datablock StaticShapeData(RowPictureShape) { shapeFile = "rows/picture.png"; };
%s = new StaticShape() { dataBlock = RowPictureShape; };
echo("R: StaticShape picture " @ isObject(%s));
%t = new TerrainBlock() { terrainFile = "rows/box.dts"; };
echo("R: terrain shape " @ isObject(%t));
// A mission's terrain stays inside the game folders.
%t = new TerrainBlock() { terrainFile = "../outside/outside.ter"; };
echo("R: terrain outside " @ isObject(%t));

// A deploy position that is no number is refused.
datablock StaticShapeData(RowBoxShape) { shapeFile = "rows/box.dts"; };
echo("R: deploy nan " @ RowBoxShape.checkDeployPos("nan 0 0 0 0 1 0") @ " deploy here " @
   RowBoxShape.checkDeployPos("0 0 0 0 0 1 0"));

// Angles reduce in one step.
datablock KVGameObjData(RowThing) { healthMax = 10; };
%o = new KVGameObj() { dataBlock = RowThing; };
%o.RotateZ(2000000000);
%o.RotateZ("nan");
echo("R: rotate done " @ isObject(%o));

// The command tracker's selection list comes back after a script deletes it.
%tracker = new CmdStateTracker();
%list = %tracker.getSelection();
%list.delete();
%again = %tracker.getSelection();
echo("R: selection " @ (isObject(%again) && %again != %list));

// The happiness slider keeps its bounds whatever the sign of the amount.
%h = new KVResourceSlider();
%h.setCount(-499000);
echo("R: slider " @ %h.increaseCount(-5000) SPC %h.decreaseCount(5000) SPC %h.getCount() SPC
   %h.decreaseCount(-1000) SPC %h.getCount());

// A huge border is bounded, and a point far away answers the repeated
// terrain's height.
%t = new TerrainBlock(Terrain) { terrainFile = "rows/ground.ter"; borderRadius = 1e8; };
echo("R: border " @ isObject(%t));
echo("R: far elevation " @ (GetTerrainElevation(1e30, -1e30) == GetTerrainElevation(-512, -512)));

// The bitmap timer's extent reads back both numbers.
%b = new KVBmpTimer() { time = 8; renderExt = "64 32"; tickDistance = 4; };
echo("R: renderExt " @ %b.renderExt);

// A callback that deletes the disaster manager ends the manager's work: the
// second earthquake's callback never runs.
datablock KVEarthquakeData(RowQuake) { duration = 60; };
new KVDisasterManager(RowDM) { earthquakeData = RowQuake; earthquake = "1 30"; };
function KVDisaster::OnDestroyDisaster(%this) { $rowDestroyed++; RowDM.delete(); }
%first = RowDM.CreateDisaster(7);
%second = RowDM.CreateDisaster(7);
RowDM.DestroyAllDisasterByType(7);
echo("R: manager " @ (%first != 0) SPC (%second != 0) SPC isObject(RowDM) SPC $rowDestroyed);

echo("R: done");
quit();
