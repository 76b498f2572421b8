// A script that plays a looping sound and quits without shutting the sound
// driver down: the engine does it, in its own order.
enableWinConsole(true);
echo("T: driver " @ OpenALInitDriver());
new AudioDescription(ExitDesc) { volume = 1; isLooping = true; };
new AudioProfile(ExitSound) { fileName = "tone440.wav"; description = ExitDesc; };
echo("T: playing " @ (alxPlay(ExitSound) != 0));
// A sound whose file does not load (A-law, not PCM) gets no handle.
new AudioDescription(OnceDesc) { volume = 1; isLooping = false; };
new AudioProfile(BrokenSound) { fileName = "alaw.wav"; description = OnceDesc; };
new AudioProfile(BrokenLoop) { fileName = "alaw.wav"; description = ExitDesc; };
echo("T: broken " @ alxPlay(BrokenSound) SPC alxPlay(BrokenLoop));
quit();
