// Objects found by name and id from the same instruction again and again:
// what a loop found before must give way when the object goes, is renamed or
// another takes its name.
function Box::tag(%this) { return "box " @ %this.n; }
function Crate::tag(%this) { return "crate " @ %this.n; }

for (%i = 0; %i < 3; %i++)
{
   %o[%i] = new ScriptObject() { n = %i; };
   %o[%i].n = %o[%i].n + 10;
}
for (%pass = 0; %pass < 2; %pass++)
   for (%i = 0; %i < 3; %i++)
      %o[%i].n = %o[%i].n + 1;
echo("fields " @ %o[0].n SPC %o[1].n SPC %o[2].n);

function show(%what) { echo(%what @ ": " @ Thing.tag() SPC "n " @ Thing.n); }
new ScriptObject(Thing) { class = "Box"; n = 1; };
show("first");
%first = nameToID(Thing);
Thing.delete();
show("deleted");
new ScriptObject(Thing) { class = "Crate"; n = 2; };
show("replaced");
Thing.setName("Other");
show("renamed");
echo("other " @ Other.tag() SPC "old id finds " @ isObject(%first));
%id = nameToID(Other);
for (%i = 0; %i < 2; %i++)
   echo("by id " @ %id.tag());
Other.delete();
echo("by id after delete: " @ isObject(%id) @ " [" @ %id.n @ "]");

// An id held as a number finds its object for a script method and a native
// one alike; once the object is gone the id's text names what is missing.
%n = new ScriptObject() { class = "Box"; n = 5; };
%n = %n + 0;
echo("number id: " @ %n.tag() SPC %n.getClassName() SPC (%n.getId() == %n));
%gone = %n;
%n.delete();
%gone.tag();
%gone.delete();

// Callbacks that come and go with a package are heard exactly while they
// are there, by objects made before them too.
package LateCallbacks {
   function ScriptObject::onAdd(%this) { echo("  onAdd " @ (%this == %this.getId())); }
   function ScriptObject::onRemove(%this) { echo("  onRemove " @ %this.n); }
};
%early = new ScriptObject() { n = "early"; };
for (%i = 0; %i < 2; %i++)
{
   %o = new ScriptObject() { n = "before"; };
   %o.delete();
}
activatePackage(LateCallbacks);
for (%i = 0; %i < 2; %i++)
{
   %o = new ScriptObject() { n = "during " @ %i; };
   %o.delete();
}
%early.delete();
deactivatePackage(LateCallbacks);
%o = new ScriptObject() { n = "after"; };
%o.delete();
echo("callbacks done");
