// Native methods called through an id held as a number, each call made
// twice from its place: each result form, the argument checks, an unknown
// method, objects the calls delete, and the object a script method sees as
// %this around such calls.
function Bag::peek(%this, %other)
{
   %c = %other.getClassName();
   %other.delete();
   return %this.n SPC %c SPC (%this.getId() == %this);
}

%o = new ScriptObject() { class = "Bag"; n = 7; };
%s = new SimSet();
for (%i = 0; %i < 2; %i++)
{
   echo("text " @ %o.getClassName() @ " [" @ %o.getName() @ "]");
   echo("int " @ (%o.getId() == %o) SPC %s.getCount() SPC %o.getDynamicFieldCount());
   echo("bool " @ %o.isMethod() SPC (%o.getId() + 1 - %o));
   echo("group " @ (%o.getGroup() == RootGroup.getId()));
   %o.nope();
   %v = %s.clear();
   %o.dumpClassHierarchy();
   %k = new ScriptObject();
   echo("peek " @ %o.peek(%k));
   %k.delete();
   %k.getId();
   %neg = -1;
   %neg.getId();
   %big = 2000000000;
   %big.getId();
}
for (%i = 0; %i < 2; %i++)
{
   %n = new ScriptObject() { n = %i; };
   echo("made " @ %n.n SPC %n.getClassName());
   %n.delete();
   echo("deleted " @ isObject(%n));
}
%o.delete();
%s.delete();
echo("gone " @ isObject(%o) SPC isObject(%s));
