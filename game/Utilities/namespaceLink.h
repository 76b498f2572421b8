// Script methods of a named game object: the namespace of the object's name
// is linked below the namespace of its class, so that "Farm1::onFire" runs
// before the class's own "onFire". Game sim objects link when they are added
// to the sim and unlink when they are removed.
#pragma once

class Namespace;
class SimObject;

namespace KVG {

// True when the object has a name and its namespace was linked below the
// class's; the name's namespace is stored in result when one is given.
bool LinkObjectNamespace(SimObject *object, Namespace **result = nullptr);
// Removes that link again when the object has a name and a class name.
void UnlinkObjectNamespace(SimObject *object);

} // namespace KVG
