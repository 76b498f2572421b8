// The client: the window, the menus, the loading screen and the bindings.

function initClient()
{
   echo("--- Starting the client");
   if (!createCanvas("kvgame demo"))
   {
      echo("Demo: no window could be opened");
      quit();
      return;
   }
   $Client::haveControls = classExists("GuiControlProfile");
   if ($Client::haveControls)
   {
      exec("client/ui/profiles.cs");
      // The screens, or the user's copies the GUI editor saved.
      exec("client/editors/editors.cs");
      for (%i = 0; %i < getWordCount($Editors::guiFiles); %i++)
         execEdited(getWord($Editors::guiFiles, %i));
   }
   else
      echo("Demo: the engine has no GUI controls; the menus are not drawn");
   exec("client/audio.cs");
   exec("client/actionMap.cs");
   exec("client/missionLoad.cs");
   exec("client/town.cs");
   exec("client/townRings.cs");
   if ($Client::haveControls)
      initEditors();
   initAudio();
   showMainMenu();
   if ($Demo::autoStart)
      startDemo();
}

// Called by the engine once the window is (re)made.
function resetCanvas()
{
   if (isObject(Canvas) && Canvas.isMethod("repaint"))
      Canvas.repaint();
}

// Puts a control on the canvas when both exist.
function setCanvasContent(%gui)
{
   if (isObject(%gui) && Canvas.isMethod("setContent"))
      Canvas.setContent(%gui);
}

function showMainMenu()
{
   if (isObject(moveMap))
      moveMap.pop();
   setCanvasContent(MainMenuGui);
   if (isObject(DefaultCursor) && Canvas.isMethod("setCursor"))
      Canvas.setCursor(DefaultCursor);
   // The canvas hands mouse events to the controls only while its cursor is on.
   if (Canvas.isMethod("cursorOn"))
      Canvas.cursorOn();
   $Client::screen = "menu";
   echo("Demo: main menu");
   if (!$Demo::autoStart && $Demo::quitWhenReady)
      quit();
}

// The menu's buttons. (The canvas calls a content's "onStart" whenever it
// is put up, so the demo's button has a name of its own.)
function MainMenuGui::onStartDemo()
{
   // Only a press on the menu that is up starts the demo.
   if ($Client::screen !$= "menu")
      return;
   startDemo();
}

function MainMenuGui::onOptions()
{
   if (isObject(OptionsDlg) && Canvas.isMethod("pushDialog"))
      Canvas.pushDialog(OptionsDlg);
}

function MainMenuGui::onQuit()
{
   quit();
}

// Starts the demo mission on a server of this process, then joins it.
function startDemo()
{
   if ($Client::screen $= "loading" || $Client::screen $= "mission")
      return;
   $Client::screen = "loading";
   echo("Demo: starting " @ $pref::Demo::mission);
   setLoadingTitle("Loading the demo valley");
   setLoadingProgress(0, "Starting the server");
   setCanvasContent(LoadingGui);
   if (!createServer($pref::Demo::mission))
   {
      echo("Demo: the mission could not be started");
      showMainMenu();
      return;
   }
   connectToLocalServer();
}

// Escape in the mission: leave it and go back to the menu.
function leaveMission(%down)
{
   if (%down && $Client::screen $= "mission" && !$Client::town)
   {
      disconnectFromServer();
      destroyServer();
      showMainMenu();
   }
}

// Options: the screen mode and the volumes. The controls are bound to no
// variable: they show the preferences when the dialog opens, and only
// Apply writes them back.
function OptionsDlg::onWake(%this)
{
   OptionsFullScreen.setValue(isFunction("isFullScreen") ? isFullScreen() : $pref::Video::fullScreen);
   OptionsMasterVolume.setValue($pref::Audio::masterVolume);
   OptionsEffectsVolume.setValue($pref::Audio::channelVolume1);
   OptionsAmbientVolume.setValue($pref::Audio::channelVolume2);
}

function OptionsDlg::onApply(%this)
{
   %full = OptionsFullScreen.getValue() ? 1 : 0;
   $pref::Audio::masterVolume = OptionsMasterVolume.getValue();
   $pref::Audio::channelVolume1 = OptionsEffectsVolume.getValue();
   $pref::Audio::channelVolume2 = OptionsAmbientVolume.getValue();
   applyVolumes();
   %now = isFunction("isFullScreen") ? isFullScreen() : $pref::Video::fullScreen;
   if (%full != %now && isFunction("toggleFullScreen"))
      toggleFullScreen();
   $pref::Video::fullScreen = isFunction("isFullScreen") ? isFullScreen() : %full;
   echo("Demo: options applied, full screen " @ $pref::Video::fullScreen);
   if (Canvas.isMethod("popDialog"))
      Canvas.popDialog(OptionsDlg);
}

function OptionsDlg::onCancel(%this)
{
   if (Canvas.isMethod("popDialog"))
      Canvas.popDialog(OptionsDlg);
}
