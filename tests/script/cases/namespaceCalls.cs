// A class's native method called by its namespace's name: it runs on the
// object its first argument names, and only when that object is of the
// class; otherwise it warns and gives nothing. Called from inside a method
// of another class, %this is not taken for the object.
%set = new SimSet(NsSet);
%a = new ScriptObject(NsA);
%set.add(%a);
for (%i = 0; %i < 2; %i++)
{
   echo("count " @ SimSet::getCount(NsSet) SPC SimSet::getCount(%set));
   echo("first " @ SimSet::getObject(%set, 0).getName());
   echo("object " @ SimObject::getName(%a));
   echo("missing [" @ SimSet::getObject(0, 0) @ "]");
   echo("no argument [" @ SimSet::getCount() @ "]");
   echo("not a set [" @ SimSet::getObject(NsA, 0) @ "]");
}
function Holder::look(%this)
{
   return SimSet::getCount(%this.getName()) @ "|" @ SimSet::getCount(NsSet);
}
%h = new ScriptObject(NsHolder) { class = "Holder"; };
echo("from a method " @ %h.look());
%h.delete();
%set.delete();
%a.delete();
echo("alive");
