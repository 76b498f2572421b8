// save() then exec(): the saved text makes the same objects again, with their
// names, member fields, dynamic fields and nested groups.
function describe(%obj, %indent)
{
   %line = %indent @ %obj.getClassName() @ "(" @ %obj.getName() @ ")";
   %members = "class superClass internalName canSaveDynamicFields";
   for (%i = 0; %i < getWordCount(%members); %i++)
   {
      %name = getWord(%members, %i);
      %value = %obj.getFieldValue(%name);
      if (%value !$= "")
         %line = %line SPC %name @ "=" @ expandEscape(%value);
   }
   // Dynamic fields sorted by name: their own order follows the hash.
   %count = %obj.getDynamicFieldCount();
   for (%i = 0; %i < %count; %i++)
   {
      %entry = %obj.getDynamicField(%i);
      for (%j = %i; %j > 0 && stricmp(%sorted[%j - 1], %entry) > 0; %j--)
         %sorted[%j] = %sorted[%j - 1];
      %sorted[%j] = %entry;
   }
   for (%i = 0; %i < %count; %i++)
      %line = %line SPC "[" @ getField(%sorted[%i], 0) @ "=" @ expandEscape(getFields(%sorted[%i], 1)) @ "]";
   echo(%line);
   if (%obj.isMemberOfClass("SimSet"))
      for (%i = 0; %i < %obj.getCount(); %i++)
         describe(%obj.getObject(%i), %indent @ "   ");
}

new SimGroup(Mission) {
   internalName = "top";
   new ScriptObject(Sign) {
      class = "Board";
      superClass = "Thing";
      text = "Tab\there, \"quoted\", back\\slash\nnew line";
      slot[2] = "array element";
      alpha = "first by name";
      empty = "";
   };
   new SimGroup(Houses) {
      new ScriptObject() { owner = "nobody"; };
      new ScriptObject(Cottage) { rooms = 3; };
   };
   new SimSet(Marked) {
      new ScriptObject(Flag) { colour = "red"; };
   };
};
echo("before:");
describe(Mission, "   ");

echo("save: " @ Mission.save("fileCases/out/mission.cs"));
// A set only lists its members: Flag lives in the root group.
Mission.delete();
Flag.delete();
echo("deleted: " @ isObject(Mission) @ isObject(Sign) @ isObject(Cottage) @ isObject(Flag));
echo("exec: " @ exec("./out/mission.cs"));
echo("after:");
describe(Mission, "   ");
function Board::read(%this) { return "Board::read"; }
echo("namespaces again: " @ Sign.read() SPC "paths again: " @ (nameToID("/Mission/Houses/Cottage") == Cottage.getId()));

// Text around the markers stays when the file is saved again.
%file = new FileObject();
%file.openForWrite("fileCases/out/kept.cs");
%file.writeLine("echo(\"line before\");");
%file.writeLine("//--- OBJECT WRITE BEGIN ---");
%file.writeLine("echo(\"old block\");");
%file.writeLine("//--- OBJECT WRITE END ---");
%file.writeLine("echo(\"line after \" @ Cottage.rooms);");
%file.close();
%file.delete();
Cottage.rooms = 4;
echo("save again: " @ Cottage.save("fileCases/out/kept.cs"));
Cottage.delete();
exec("./out/kept.cs");

// Data block form.
datablock SimDataBlock(Settings) { speed = "fast"; };
echo("save data block: " @ Settings.save("fileCases/out/settings.cs", true));
deleteDataBlocks();
exec("./out/settings.cs");
echo("data block back: " @ Settings.speed SPC "id " @ Settings.getId() SPC "in DataBlockGroup " @ (Settings.getGroup() == DataBlockGroup.getId()));

// A set that holds itself is written once.
new SimSet(Loop) {
   new ScriptObject(InLoop);
};
Loop.add(Loop);
echo("save a set in itself: " @ Loop.save("fileCases/out/loop.cs"));
InLoop.delete();
Loop.delete();
exec("./out/loop.cs");
echo("back: " @ Loop.getCount() SPC Loop.getObject(0).getName());

// Outside the game folder nothing is written.
echo("save outside: " @ Sign.save("../outside.cs"));
echo("written: " @ isFile("../outside.cs"));
