// The script debugger: a client of another game's telnet debugger
// (dbgSetParameters there). The file list shows the scripts the other game
// has loaded; the file view (DbgFileView) shows one, with its breakable
// lines, breakpoints (a click in the gutter), the line where it stopped and
// the value of the variable under the mouse. Every reply it acts on prints
// a "Debugger: " line.

new GuiControlProfile(DebuggerCodeProfile : EditorListProfile) {
   fontType = "DejaVu Sans Mono";
   fontSize = 12;
   fontColorHL = "180 20 20";
   fillColorHL = "170 200 240 255";
};
new GuiControlProfile(DebuggerEditProfile : EditorListProfile) {
   canKeyFocus = true;
   tab = true;
   border = true;
};

function debuggerBuild()
{
   if (isObject(DebuggerGui))
      return;
   %s = editorScreen(DebuggerGui);
   editorText(%s, "", 6, 26, 60, "Address");
   %s.add(new GuiTextEditCtrl(DebuggerAddress) { profile = "DebuggerEditProfile"; position = "66 26"; extent = "160 20";
      text = "127.0.0.1:28040"; });
   editorText(%s, "", 236, 26, 70, "Password");
   %s.add(new GuiTextEditCtrl(DebuggerPassword) { profile = "DebuggerEditProfile"; position = "306 26"; extent = "110 20";
      password = true; });
   editorButton(%s, DebuggerConnectButton, 426, 25, 90, "Connect", "debuggerConnect();");
   editorText(%s, DebuggerStatus, 526, 26, 270, "Not connected");
   %files = new GuiTextListCtrl(DebuggerFiles) { profile = "EditorListProfile"; position = "0 0"; extent = "196 20";
      command = "debuggerPickFile();"; };
   editorScroll(%s, DebuggerFilesScroll, 4, 52, 200, 500, %files);
   %view = new DbgFileView(DbgView) { profile = "DebuggerCodeProfile"; position = "0 0"; extent = "584 20"; };
   editorScroll(%s, DebuggerViewScroll, 208, 52, 588, 500, %view);
   editorButton(%s, DebuggerContinue, 4, 560, 90, "Continue", "debuggerSend(\"CONTINUE\");");
   editorButton(%s, DebuggerStepIn, 100, 560, 90, "Step in", "debuggerSend(\"STEPIN\");");
   editorButton(%s, DebuggerStepOver, 196, 560, 90, "Step over", "debuggerSend(\"STEPOVER\");");
   editorButton(%s, DebuggerStepOut, 292, 560, 90, "Step out", "debuggerSend(\"STEPOUT\");");
   editorText(%s, DebuggerWatch, 392, 562, 404, "");
}

function debuggerOpen()
{
   debuggerBuild();
   Canvas.setContent(DebuggerGui);
   Canvas.cursorOn();
   $Client::screen = "editor";
}

function debuggerConnect()
{
   if (isObject(DebuggerConnection))
      DebuggerConnection.delete();
   new TCPObject(DebuggerConnection);
   DebuggerStatus.setValue("Connecting");
   $Debugger::stopped = false;
   DebuggerConnection.connect(DebuggerAddress.getValue());
}

function debuggerSend(%line)
{
   if (isObject(DebuggerConnection))
      DebuggerConnection.send(%line @ "\r\n");
}

function DebuggerConnection::onConnected(%this)
{
   %this.send(DebuggerPassword.getValue() @ "\r\n");
}

function DebuggerConnection::onConnectFailed(%this)
{
   DebuggerStatus.setValue("Could not connect");
   echo("Debugger: could not connect");
}

function DebuggerConnection::onDisconnect(%this)
{
   DebuggerStatus.setValue("Not connected");
   $Debugger::stopped = false;
   echo("Debugger: disconnected");
}

function DebuggerConnection::onLine(%this, %line)
{
   %word = getWord(%line, 0);
   %rest = getWords(%line, 1);
   switch$ (%word)
   {
   case "PASS":
      DebuggerStatus.setValue(%rest);
      echo("Debugger: " @ %rest);
      if (%rest $= "Connected.")
      {
         debuggerSend("FILELIST");
         // A game that waits for its debugger runs on.
         debuggerSend("CONTINUE");
      }
   case "FILELISTOUT":
      DebuggerFiles.clear();
      for (%i = 0; %i < getWordCount(%rest); %i++)
         DebuggerFiles.addRow(%i, getWord(%rest, %i));
      DebuggerFiles.sort(0);
      echo("Debugger: " @ getWordCount(%rest) @ " files");
   case "BREAKLISTOUT":
      debuggerBreakList(%rest);
   case "BREAK":
      // The innermost frame first: file, line, function.
      $Debugger::stopped = true;
      %file = getWord(%rest, 0);
      %lineNo = getWord(%rest, 1);
      debuggerShowFile(%file);
      DbgView.setCurrentLine(%lineNo, true);
      DebuggerStatus.setValue("Stopped at " @ fileName(%file) @ ":" @ %lineNo);
      echo("Debugger: stopped at " @ %file SPC %lineNo);
   case "RUNNING":
      $Debugger::stopped = false;
      DbgView.setCurrentLine(-1, true);
      DebuggerStatus.setValue("Running");
      DebuggerWatch.setValue("");
      $Debugger::watch = "";
      echo("Debugger: running");
   case "BRKMOV":
      // file, asked line, line the breakpoint went to
      if (getWord(%rest, 0) $= $Debugger::file)
      {
         DbgView.removeBreak(getWord(%rest, 1));
         DbgView.setBreak(getWord(%rest, 2));
      }
      echo("Debugger: breakpoint at " @ getWord(%rest, 2));
   case "BRKCLR":
      if (getWord(%rest, 0) $= $Debugger::file)
         DbgView.removeBreak(getWord(%rest, 1));
      echo("Debugger: breakpoint cleared at " @ getWord(%rest, 1));
   case "EVALOUT":
      // tag, value
      %value = getWords(%rest, 1);
      if (getWord(%rest, 0) $= "cursor")
         DebuggerWatch.setValue($Debugger::watch @ " = " @ %value);
      echo("Debugger: value " @ $Debugger::watch @ " = " @ %value);
   case "DBGERR":
      echo("Debugger: refused: " @ %rest);
   }
}

function debuggerPickFile()
{
   %row = DebuggerFiles.getSelectedRow();
   if (%row >= 0)
      debuggerShowFile(DebuggerFiles.getRowText(%row));
}

// Shows a file of the other game (read here: both games run the same
// content) and asks for its breakable lines.
function debuggerShowFile(%file)
{
   if (%file $= $Debugger::file)
      return;
   if (!DbgView.open(%file))
      return;
   $Debugger::file = %file;
   DbgView.clearBreakPositions();
   debuggerSend("BREAKLIST " @ %file);
   echo("Debugger: showing " @ %file);
}

// "file count gap run gap run ...": runs of breakable lines, each after a
// gap of lines that are not.
function debuggerBreakList(%rest)
{
   if (getWord(%rest, 0) !$= $Debugger::file)
      return;
   %line = 0;
   %words = getWordCount(%rest);
   for (%i = 2; %i + 1 < %words; %i += 2)
   {
      %line += getWord(%rest, %i);
      for (%k = getWord(%rest, %i + 1); %k > 0; %k--)
      {
         %line++;
         DbgView.setBreakPosition(%line);
      }
   }
   echo("Debugger: breakable lines of " @ %rest);
}

function DbgView::onSetBreakPoint(%this, %line)
{
   %this.setBreak(%line);
   debuggerSend("BRKSET " @ $Debugger::file SPC %line @ " false 0 true");
   echo("Debugger: breakpoint set at " @ %line);
}

function DbgView::onRemoveBreakPoint(%this, %line)
{
   %this.removeBreak(%line);
   debuggerSend("BRKCLR " @ $Debugger::file SPC %line);
   echo("Debugger: breakpoint removed at " @ %line);
}

// The variable under the mouse (the view calls this every frame): its value
// while the other game is stopped.
function DbgSetCursorWatch(%name)
{
   if (%name $= "" || !$Debugger::stopped || %name $= $Debugger::watch)
      return;
   $Debugger::watch = %name;
   debuggerSend("EVAL cursor 0 " @ %name);
}

function DbgView::onSetWatch(%this, %name)
{
   $Debugger::watch = %name;
   debuggerSend("EVAL cursor 0 " @ %name);
}

registerEditor("debugger", "Script debugger", "", "debuggerOpen();");
