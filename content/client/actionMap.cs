// Key and mouse bindings of the mission: pan, turn and zoom the camera,
// Escape back to the menu. The move functions set the move manager's
// variables, which the god camera reads each tick.
if (isObject(moveMap))
   moveMap.delete();
new ActionMap(moveMap);

function moveforward(%val)  { $mvForwardAction = %val; }
function movebackward(%val) { $mvBackwardAction = %val; }
function moveleft(%val)     { $mvLeftAction = %val; }
function moveright(%val)    { $mvRightAction = %val; }
function turnLeft(%val)     { $mvYawRightSpeed = %val ? $pref::Camera::turnSpeed : 0; }
function turnRight(%val)    { $mvYawLeftSpeed = %val ? $pref::Camera::turnSpeed : 0; }

// The god camera zooms between its levels; the server's camera (the local
// client's control object, the demo's or the town's) is in this process, so
// the client asks its component directly. A player of a town joined over the
// network asks the server to zoom its camera.
function cameraZoom(%out)
{
   if (!isObject(LocalClientConnection) && $Client::remoteTown && isObject(ServerConnection))
   {
      commandToServer('TownZoom', %out);
      return;
   }
   %camera = isObject(LocalClientConnection) ? LocalClientConnection.getControlObject() : 0;
   if (!isObject(%camera) || !%camera.isMethod("getCameraCmp"))
      return;
   %cmp = %camera.getCameraCmp();
   if (!isObject(%cmp))
      return;
   if (%out)
      %cmp.zoomOut();
   else
      %cmp.zoomIn();
}
function zoomIn(%val)       { if (%val) cameraZoom(false); }
function zoomOut(%val)      { if (%val) cameraZoom(true); }
function yaw(%val)          { $mvYaw += %val * $pref::Input::mouseSensitivity; }

moveMap.bind(keyboard, "w", moveforward);
moveMap.bind(keyboard, "up", moveforward);
moveMap.bind(keyboard, "s", movebackward);
moveMap.bind(keyboard, "down", movebackward);
moveMap.bind(keyboard, "a", moveleft);
moveMap.bind(keyboard, "d", moveright);
moveMap.bind(keyboard, "e", zoomIn);
moveMap.bind(keyboard, "space", zoomIn);
moveMap.bind(keyboard, "pageup", zoomIn);
moveMap.bind(keyboard, "q", zoomOut);
moveMap.bind(keyboard, "c", zoomOut);
moveMap.bind(keyboard, "pagedown", zoomOut);
moveMap.bind(keyboard, "left", turnLeft);
moveMap.bind(keyboard, "right", turnRight);
moveMap.bind(mouse, "xaxis", yaw);
moveMap.bind(keyboard, "escape", leaveMission);

// On the menu, Enter starts the demo as the Start button does.
if (isObject(menuMap))
   menuMap.delete();
new ActionMap(menuMap);
function menuStart(%down)
{
   if (%down && $Client::screen $= "menu")
      MainMenuGui::onStartDemo();
}
menuMap.bind(keyboard, "return", menuStart);
menuMap.push();
