// Groups own their members, sets only list them; object paths; delete
// notifications keep sets and groups right when members go.
function Noisy::onRemove(%this)
{
   echo("  removing " @ %this.getName() @ " " @ %this.getId());
}

new SimGroup(Town) {
   new SimGroup(Street) {
      new ScriptObject(House) { class = "Noisy"; };
      new ScriptObject(Shed) { class = "Noisy"; };
   };
   new ScriptObject(Well) { class = "Noisy"; };
   new ScriptObject(Mill) { class = "Noisy"; };
};
echo("ids " @ Town.getId() SPC Street.getId() SPC House.getId() SPC Shed.getId() SPC Well.getId() SPC Mill.getId());
echo("paths: " @ (nameToID("/Town/Street/House") == House.getId()) @ (nameToID("Town/Street/Shed") == Shed.getId())
     @ (nameToID(Town.getId() @ "/Street/House") == House.getId()) SPC "missing: " @ isObject("/Street/House")
     @ isObject("/Town/Nothing") @ isObject("Town/Street/House/Deeper") @ isObject("/"));
echo("groups: House in Street " @ (House.getGroup() == Street.getId()) SPC "Town in root " @ RootGroup.isMember(Town)
     SPC "RootGroup's group " @ RootGroup.getGroup());
echo("isChildOfGroup by id " @ House.isChildOfGroup(Town.getId()) @ House.isChildOfGroup(Street.getId())
     @ Well.isChildOfGroup(Street.getId()) SPC "by name " @ House.isChildOfGroup(Town));

// One group at a time; a set takes any object once.
new SimSet(Favourites);
Favourites.add(House, Well, House, NoSuchThing, Shed);
echo("set count " @ Favourites.getCount() SPC "House still in Street " @ (House.getGroup() == Street.getId()));
Street.add(Mill);
echo("moved: Mill in Street " @ (Mill.getGroup() == Street.getId()) SPC "Street count " @ Street.getCount()
     SPC "Town count " @ Town.getCount() SPC "Town/Street/Mill " @ isObject("Town/Street/Mill") SPC "Town/Mill " @ isObject("Town/Mill"));
Street.add(Mill);
echo("added again: Street count " @ Street.getCount());
Town.add(Town);

// Order within a set.
Favourites.pushToBack(House);
echo("pushToBack: " @ Favourites.getObject(0).getName() SPC Favourites.getObject(1).getName() SPC Favourites.getObject(2).getName());
Favourites.bringToFront(Shed);
echo("bringToFront: " @ Favourites.getObject(0).getName() SPC Favourites.getObject(1).getName() SPC Favourites.getObject(2).getName());
echo("out of range: " @ Favourites.getObject(3));

// Deleting a member takes it out of every set and its group by itself.
Well.delete();
echo("after Well.delete: set count " @ Favourites.getCount() SPC "Town count " @ Town.getCount());
Favourites.isMember(Well);

// Deleting a set leaves its members; deleting a group deletes its tree,
// highest id first.
Favourites.delete();
echo("set deleted, House remains " @ isObject(House));
Town.delete();
echo("after Town.delete: " @ isObject(Town) @ isObject(Street) @ isObject(House) @ isObject(Shed) @ isObject(Mill));
