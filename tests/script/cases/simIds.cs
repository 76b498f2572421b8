// Object ids and names: the root group's id, the named sets and groups the
// sim makes first, ids from there upward that are never given again, and
// names that find the newest object entered under them.
echo("RootGroup " @ RootGroup.getId() SPC nameToID(RootGroup) SPC "a lone slash finds " @ isObject("/"));
echo("first named set " @ nameToID(ActiveActionMapSet) SPC "data block group " @ nameToID(DataBlockGroup)
     SPC "last named set " @ nameToID(lkMissionLightingFilterSet));
%a = new ScriptObject();
%b = new ScriptObject();
echo("new objects " @ %a SPC %b SPC "in root group: " @ RootGroup.isMember(%a) SPC "whose id reads as getGroup " @ %a.getGroup());
%b.delete();
%a.delete();
%c = new SimObject();
echo("after deletes " @ %c @ ", the old ids find nothing: " @ isObject(%a) @ isObject(%b));
for (%i = 0; %i < 5; %i++)
   (new ScriptObject()).delete();
echo("five made and deleted, then " @ new SimObject());

// Names: the newest wins; deleting it uncovers the older one.
%older = new ScriptObject(Twin) { age = "older"; };
%newer = new ScriptObject(Twin) { age = "newer"; };
echo("Twin is the " @ Twin.age @ " one, id " @ (nameToID(Twin) == %newer) SPC "names " @ idToName(%older) SPC idToName(%newer));
%older.setName("Twin");
echo("renamed again: Twin is the " @ Twin.age @ " one");
%older.delete();
echo("after delete: Twin is the " @ Twin.age @ " one");
%newer.setName("");
echo("unnamed: Twin " @ isObject(Twin) SPC "name [" @ %newer.getName() @ "] idToName [" @ idToName(%newer) @ "]");
%newer.setName("twin");
echo("names ignore case: " @ TWIN.age SPC %newer.getName());
echo("by id text " @ (nameToID(%newer) == %newer) SPC "missing " @ nameToID(NoSuchName) SPC "\"-1\" is looked up as a name: " @ isObject("-1"));
new ScriptObject("0");
echo("isObject: 0 " @ isObject(0) SPC "empty " @ isObject("") SPC "RootGroup " @ isObject(RootGroup) SPC "twin " @ isObject(twin));
