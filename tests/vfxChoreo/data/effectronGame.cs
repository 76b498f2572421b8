// The game program plays an effectron started from script: its data block
// hears onActivate and onDeactivate from the server's ticks, and the
// effectron deletes itself half a second after its effects are over (run
// by tests/support/runGameScript.cmake).
enableWinConsole(true);

datablock vfxZodiacData(GameRing) { radius = 2; color = "0 1 0 1"; };
datablock vfxEffectWrapperData(GameRingEffect) { effect = GameRing; lifetime = 1; fadeOutTime = 0.25; };
datablock vfxEffectronData(GameRingFx) { duration = 1; numLoops = 2; addEffect = GameRingEffect; };

function GameRingFx::onActivate(%this, %fx)
{
   $V::activeAt = getSimTime();
   echo("V: active " @ %fx.getClassName());
}

function GameRingFx::onDeactivate(%this, %fx)
{
   // Two loops of one second, then the deletion 0.5 s after the last fade.
   // The server's ticks of a slow frame run at its end, so the sim time
   // between the two callbacks may fall short of the two seconds by about a
   // frame: more than one loop and a half is two.
   echo("V: done after two loops " @ (getSimTime() - $V::activeAt > 1500));
   schedule(2000, 0, checkGone, %fx);
}

function checkGone(%fx)
{
   echo("V: deleted " @ !isObject(%fx));
   quit();
}

echo("V: unknown " @ startEffectron(NoSuchEffect));
$V::fx = startEffectron(GameRingFx);
echo("V: started " @ ($V::fx > 0));
