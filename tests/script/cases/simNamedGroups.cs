// The sim keeps pointers to its named groups, which scripts may delete: the
// pointers then read null and what needs the group says so.
new ScriptClass(Early) { libraryName = "Lib"; };
ScriptClassGroup.delete();
echo("ScriptClassGroup " @ isObject(ScriptClassGroup) SPC "Early " @ isObject(Early));
new ScriptClass(Late) { libraryName = "Lib"; };
echo("Late " @ isObject(Late));

DataBlockGroup.delete();
datablock SimDataBlock(Loose) { note = "first"; };
datablock SimDataBlock(Loose) { note = "second"; };
echo("without their group a name is declared anew, the newest has id " @ nameToID(Loose) SPC Loose.note SPC "in the root group " @ RootGroup.isMember(Loose));
deleteDataBlocks();
echo("deleteDataBlocks leaves them: " @ isObject(Loose));

// A group cannot go inside itself, nor can the root group.
new SimGroup(Outer) { new SimGroup(Inner); };
Inner.add(Outer);
Outer.add(RootGroup);
echo("Outer in root " @ RootGroup.isMember(Outer) SPC "RootGroup in Outer " @ Outer.isMember(RootGroup) SPC "Inner in Outer " @ (Inner.getGroup() == Outer.getId()));

// Without the root group the sim makes nothing more.
function Last::onRemove(%this) { echo("  Last::onRemove"); }
new ScriptObject() { class = "Last"; };
%pending = schedule(10, 0, echo, "never");
RootGroup.delete();
echo("RootGroup " @ isObject(RootGroup) SPC "GuiGroup " @ isObject(GuiGroup) SPC "Outer " @ isObject(Outer)
     SPC "the event went with it " @ isEventPending(%pending));
echo("new object [" @ new ScriptObject() @ "]");
echo("schedule on 0 [" @ schedule(10, 0, echo, "never") @ "]");
