// ScriptObject namespaces: the object's name, then its class, then its
// superClass, then ScriptObject and SimObject; onAdd and onRemove come from
// that chain.
function Animal::onAdd(%this, %id)
{
   echo("  Animal::onAdd " @ %this.getName() @ ", argument is the id: " @ (%id == %this.getId()));
}
function Animal::onRemove(%this, %id)
{
   echo("  Animal::onRemove " @ %this.getName());
}
function Animal::speak(%this) { return "Animal::speak"; }
function Animal::kind(%this) { return "Animal::kind"; }
function Dog::speak(%this) { return "Dog::speak"; }
function Rex::speak(%this) { return "Rex::speak then " @ Parent::speak(%this); }

new ScriptObject(Rex) { class = "Dog"; superClass = "Animal"; };
new ScriptObject(Fido) { class = "Dog"; superClass = "Animal"; };
echo("Rex: " @ Rex.speak() SPC Rex.kind() SPC "id " @ (Rex.getId() $= nameToID(Rex)) SPC Rex.getClassName());
echo("Fido: " @ Fido.speak() SPC Fido.kind());
echo("isMethod " @ Rex.isMethod("kind") @ Rex.isMethod("getId") @ Rex.isMethod("fly") SPC "member of ScriptObject " @ Rex.isMemberOfClass("scriptobject"));

// A class that already hangs under a superclass keeps it: an object of that
// class naming another superclass gets its methods from the superclass it
// names, not from the class.
function Cat::kind(%this) { return "Cat::kind"; }
new ScriptObject(Tom) { class = "Dog"; superClass = "Cat"; };
echo("Tom: " @ Tom.kind() SPC "has speak " @ Tom.isMethod("speak"));

// Nothing in the chain: no callbacks, nothing printed.
new ScriptObject(Plain);
new ScriptObject() { class = "Quiet"; };
echo("plain objects made");

Tom.delete();
Fido.delete();
Rex.delete();

// Once all are gone the class is free to hang under another superclass.
new ScriptObject(Felix) { class = "Dog"; superClass = "Cat"; };
echo("Felix: " @ Felix.speak() SPC Felix.kind());
Felix.delete();

// A ScriptGroup hears onRemove before its members go.
function Kennel::onAdd(%this) { echo("  Kennel::onAdd, members so far " @ %this.getCount()); }
function Kennel::onRemove(%this) { echo("  Kennel::onRemove, members " @ %this.getCount() SPC "first still there " @ isObject(%this.getObject(0))); }
new ScriptGroup(Pen) {
   class = "Kennel";
   new ScriptObject(Pup) { class = "Dog"; superClass = "Animal"; };
};
Pen.delete();

// ScriptClass objects file themselves by library under ScriptClassGroup.
new ScriptClass(ToolA) { libraryName = "Tools"; className = "Hammer"; };
new ScriptClass(ToolB) { libraryName = "Tools"; };
new ScriptClass(Loose);
%library = ToolA.getGroup();
echo("library group " @ %library.getInternalName() SPC "holds " @ %library.getCount() SPC "same group " @ (ToolB.getGroup() == %library)
     SPC "in ScriptClassGroup " @ (%library.getGroup() == ScriptClassGroup.getId()) SPC "found " @ (ScriptClassGroup.findObjectByInternalName("Tools") == %library));
echo("Loose in ScriptClassGroup " @ (Loose.getGroup() == ScriptClassGroup.getId()) SPC "className " @ ToolA.className);
