// Sound: the device and the volumes, where the engine has an audio layer (the
// buttons play their profile's click themselves).

function initAudio()
{
   $Client::haveAudio = isFunction("alxCreateSource") && isFunction("alxPlay");
   if (!$Client::haveAudio)
   {
      echo("Demo: the engine has no audio layer; sounds are silent");
      return;
   }
   // The sound device opens before the mission's emitters ask for sources.
   if (isFunction("OpenALInitDriver") && !OpenALInitDriver())
   {
      $Client::haveAudio = false;
      echo("Demo: no sound device could be opened; sounds are silent");
      return;
   }
   applyVolumes();
}

function applyVolumes()
{
   if (!$Client::haveAudio)
      return;
   if (isFunction("alxListenerf"))
      alxListenerf(AL_GAIN_LINEAR, $pref::Audio::masterVolume);
   if (isFunction("alxSetChannelVolume"))
   {
      alxSetChannelVolume(1, $pref::Audio::channelVolume1);
      alxSetChannelVolume(2, $pref::Audio::channelVolume2);
   }
}

// The window's activation calls these: sound is muted while the game is in
// the background.
function MuteSound(%mute)
{
   if ($Client::haveAudio && isFunction("alxListenerf"))
      alxListenerf(AL_GAIN_LINEAR, %mute ? 0 : $pref::Audio::masterVolume);
}

// The demo has no looping effect sounds and no delayed menu start.
function MuteSoundFXLoop(%mute) {}
function stopDelayStartGameMenu() {}
