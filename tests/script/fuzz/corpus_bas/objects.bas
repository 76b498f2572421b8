rem Objects: creation, fields, methods, groups, class namespaces.
%obj = new ScriptObject(Crate)
  weight = 12
  label = "box"
  slot[0] = "first"
  slot[1] = "second"
end
echo("name " @ %obj.getName() SPC "class " @ %obj.getClassName() SPC "same id " @ (%obj == Crate.getId()))
echo("fields " @ Crate.weight SPC Crate.label SPC Crate.slot[0] SPC Crate.slot1)
Crate.weight += 3
Crate.weight++
Crate.color = "red"
echo("after writes " @ Crate.weight SPC %obj.color)
Crate.slot["x"] = "named"
echo("array field " @ Crate.slotx)
echo("missing field [" @ Crate.nothing @ "]")
function Crate::describe(%this, %what) return %this.label @ " holds " @ %what end
echo(Crate.describe("apples"))
echo(%obj.describe("pears"))
%g = new SimGroup(Shelf)
  new ScriptObject(Jar) contents = "jam" end
  new ScriptObject() contents = "honey"; end;
end
echo("group count " @ Shelf.getCount() SPC "first " @ Shelf.getObject(0).contents SPC "second " @ Shelf.getObject(1).contents)
echo("Jar group is Shelf: " @ (Jar.getGroup() == Shelf.getId()))
%cls = new ScriptObject(Rex) class = "Dog" end
function Dog::bark(%this) return %this.getName() @ " says woof" end
echo(Rex.bark())
%copy = new ScriptObject(CrateCopy : Crate) extra = 1 end
echo("copied fields " @ CrateCopy.label SPC CrateCopy.weight SPC CrateCopy.extra)
Crate.fly();
Nobody.fly();
%bad = new NoSuchClass(Thing) end;
echo("unknown class gives [" @ %bad @ "]")
new ScriptObject(Bad : NoParent) end;
echo("Bad exists: " @ isObject(Bad))
Jar.delete()
echo("after delete, Jar.contents = [" @ Jar.contents @ "] count " @ Shelf.getCount())
datablock SimDataBlock(Data1) note = "first" end
echo("data block id in range: " @ (Data1.getId() >= 3 && Data1.getId() <= 4098))
datablock ScriptObject(Data2) note = "wrong" end
datablock SimDataBlock(Data1) note = "again" end
echo("redeclared same class: " @ Data1.note)
datablock ScriptObject(Data1) note = "other" end
echo("still: " @ Data1.note)
