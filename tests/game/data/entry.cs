// Entry script named on the command line: reports what the start-up made.
enableWinConsole(true);
echo("E: argc " @ $Game::argc @ " script " @ $Game::argv1 @ " first " @ $Game::argv2 @ " second " @ $Game::argv3);
echo("E: build " @ $BuildVersion);
echo("E: portrait " @ $TypeMasks::PortraitObjectType @ " cave-in " @ $Disaster::CaveIn @ " building " @ $CID_BUILDING @ " timer fire " @ $MSG_TIMERFIRE);
echo("E: materials " @ isObject(MaterialPropertyMap) @ " timeScale " @ $timeScale @ " fov " @ $cameraFov);
quit();
