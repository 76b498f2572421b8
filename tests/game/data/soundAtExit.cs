// A script that plays a looping sound and quits without shutting the sound
// driver down: the engine does it, in its own order.
enableWinConsole(true);
echo("T: driver " @ OpenALInitDriver());
new AudioDescription(ExitDesc) { volume = 1; isLooping = true; };
new AudioProfile(ExitSound) { fileName = "tone440.wav"; description = ExitDesc; };
echo("T: playing " @ (alxPlay(ExitSound) != 0));
quit();
