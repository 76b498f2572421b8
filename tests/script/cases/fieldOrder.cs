// Dynamic fields as an object lists them (getDynamicField; the order follows
// the names' addresses, so each named field is looked up in the list), for
// few fields, many, after removals and re-adds and in a copy; objects made
// and deleted in numbers, with their callbacks and the group $instantGroup
// names (also once the variable is deleted and made again, and once other
// globals come and go meanwhile).
function listed(%obj, %name)
{
  for (%i = 0; %i < %obj.getDynamicFieldCount(); %i++)
    if (getField(%obj.getDynamicField(%i), 0) $= %name)
      return getField(%obj.getDynamicField(%i), 1);
  return "(none)";
}
function listFields(%obj, %names)
{
  %text = %obj.getDynamicFieldCount() @ ":";
  for (%i = 0; %i < getWordCount(%names); %i++)
    %text = %text SPC getWord(%names, %i) @ "=" @ listed(%obj, getWord(%names, %i));
  return %text;
}

%a = new ScriptObject();
%a.zeta = 1;
%a.alpha = "two";
%a.mid = 3.5;
echo("three " @ listFields(%a, "zeta alpha mid beta gamma delta eps omega ninth many0 many39"));
%a.beta = 4;
%a.gamma = 5;
%a.delta = 6;
%a.eps = 7;
%a.omega = 8;
echo("eight " @ listFields(%a, "zeta alpha mid beta gamma delta eps omega ninth many0 many39"));
%a.ninth = 9;
echo("nine " @ listFields(%a, "zeta alpha mid beta gamma delta eps omega ninth many0 many39"));
%a.alpha = "";
%a.beta = "";
echo("two removed " @ listFields(%a, "zeta alpha mid beta gamma delta eps omega ninth many0 many39"));
%a.alpha = "back";
echo("one back " @ listFields(%a, "zeta alpha mid beta gamma delta eps omega ninth many0 many39"));
for (%i = 0; %i < 40; %i++)
  %a.many[%i] = %i * 2;
echo("fifty " @ listFields(%a, "zeta alpha mid beta gamma delta eps omega ninth many0 many39"));

%b = new ScriptObject();
%b.one = 1;
%b.two = 2;
%b.three = 3;
%b.two = "";
%b.four = 4;
%b.two = "again";
echo("re-added " @ listFields(%b, "one two three four"));

new ScriptObject(Base) { p1 = "x"; p2 = "y"; p3 = "z"; };
%c = new ScriptObject(Child : Base) { own = 1; };
echo("copy " @ listFields(%c, "p1 p2 p3 own"));
Base.delete();
Child.delete();

// Many objects made and deleted; the callbacks get the id as the object and
// as their argument.
function Counted::onAdd(%this, %id) { $added++; if (%id != %this) echo("onAdd id differs"); }
function Counted::onRemove(%this, %id) { $removed++; if (%id != %this.getId()) echo("onRemove id differs"); }
for (%i = 0; %i < 500; %i++)
{
  %o = new ScriptObject() { class = "Counted"; };
  %o.value = %i;
  if (%o.value != %i)
    echo("field lost at " @ %i);
  %o.delete();
}
echo("added " @ $added SPC "removed " @ $removed);
%first = new ScriptObject();
%plain = new ScriptObject();
echo("ids follow " @ (%plain - %first) SPC "in the root group " @ (%plain.getGroup() == RootGroup.getId()));
%first.delete();
%plain.delete();

new SimGroup(Bin);
$instantGroup = "Bin";
%in = new ScriptObject();
echo("in Bin " @ (%in.getGroup() == Bin.getId()) SPC "count " @ Bin.getCount());
$instantGroup = "NoSuchGroup";
%root = new ScriptObject();
echo("unknown group gives the root " @ (%root.getGroup() == RootGroup.getId()));
$instantGroup = "";
%root.delete();
Bin.delete();
echo("Bin gone with its member " @ isObject(%in));

new SimGroup(Bin2);
$instantGroup = "Bin2";
%a = new ScriptObject();
deleteVariables("$instantGroup");
%b = new ScriptObject();
$otherGlobal = 1;
%c = new ScriptObject();
deleteVariables("$otherGlobal");
$instantGroup = "Bin2";
%d = new ScriptObject();
echo("in Bin2 " @ (%a.getGroup() == Bin2.getId()) @ (%b.getGroup() == Bin2.getId())
     @ (%c.getGroup() == Bin2.getId()) @ (%d.getGroup() == Bin2.getId()) SPC "count " @ Bin2.getCount());
%b.delete();
%c.delete();
$instantGroup = "";
Bin2.delete();
echo("Bin2 gone with its members " @ isObject(%a) @ isObject(%d));
