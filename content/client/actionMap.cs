// Key and mouse bindings of the mission: fly and turn the camera, Escape back
// to the menu. The move functions set the move manager's variables.
if (isObject(moveMap))
   moveMap.delete();
new ActionMap(moveMap);

function moveforward(%val)  { $mvForwardAction = %val; }
function movebackward(%val) { $mvBackwardAction = %val; }
function moveleft(%val)     { $mvLeftAction = %val; }
function moveright(%val)    { $mvRightAction = %val; }
function moveup(%val)       { $mvUpAction = %val; }
function movedown(%val)     { $mvDownAction = %val; }
function turnLeft(%val)     { $mvYawRightSpeed = %val ? $pref::Camera::turnSpeed : 0; }
function turnRight(%val)    { $mvYawLeftSpeed = %val ? $pref::Camera::turnSpeed : 0; }
function turnUp(%val)       { $mvPitchDownSpeed = %val ? $pref::Camera::turnSpeed : 0; }
function turnDown(%val)     { $mvPitchUpSpeed = %val ? $pref::Camera::turnSpeed : 0; }
function yaw(%val)          { $mvYaw += %val * $pref::Input::mouseSensitivity; }
function pitch(%val)        { $mvPitch += %val * $pref::Input::mouseSensitivity; }

moveMap.bind(keyboard, "w", moveforward);
moveMap.bind(keyboard, "up", moveforward);
moveMap.bind(keyboard, "s", movebackward);
moveMap.bind(keyboard, "down", movebackward);
moveMap.bind(keyboard, "a", moveleft);
moveMap.bind(keyboard, "d", moveright);
moveMap.bind(keyboard, "e", moveup);
moveMap.bind(keyboard, "space", moveup);
moveMap.bind(keyboard, "q", movedown);
moveMap.bind(keyboard, "c", movedown);
moveMap.bind(keyboard, "left", turnLeft);
moveMap.bind(keyboard, "right", turnRight);
moveMap.bind(keyboard, "pageup", turnUp);
moveMap.bind(keyboard, "pagedown", turnDown);
moveMap.bind(mouse, "xaxis", yaw);
moveMap.bind(mouse, "yaxis", pitch);
moveMap.bind(keyboard, "escape", leaveMission);

// On the menu, Enter starts the demo as the Start button does.
if (isObject(menuMap))
   menuMap.delete();
new ActionMap(menuMap);
function menuStart(%down)
{
   if (%down && $Client::screen $= "menu")
      MainMenuGui::onStart();
}
menuMap.bind(keyboard, "return", menuStart);
menuMap.push();
