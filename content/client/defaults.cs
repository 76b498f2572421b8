// Preferences with their defaults; client/prefs.cs (written on exit) overrides them.
$pref::Video::displayDevice = "OpenGL";
$pref::Video::resolution = "800 600 32";
$pref::Video::windowedRes = "800 600";
$pref::Video::fullScreen = 0;
$pref::Audio::masterVolume = 0.8;
$pref::Audio::channelVolume1 = 0.8;   // effects
$pref::Audio::channelVolume2 = 0.6;   // ambience
$pref::Input::mouseSensitivity = 0.005;
$pref::Camera::speed = 40;            // world units a second
$pref::Camera::turnSpeed = 1.5;       // radians a second
$pref::Demo::mission = "missions/demo.mis";
$pref::Town::mission = "missions/town.mis";
$pref::Town::lastSlot = 0;         // the save slot the main menu's Load town reads
