// ScriptObject, ScriptGroup and ScriptClass.
#include "console/sim/scriptObject.h"

#include "console/core/consoleInternal.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(ScriptObject);
IMPLEMENT_CONOBJECT(ScriptGroup);
IMPLEMENT_CONOBJECT(ScriptClass);

namespace {
bool isSet(StringTableEntry name) { return name && *name; }

// The lowest package layer of a namespace: the one a class link hangs under
// its parent.
Namespace *linkBase(Namespace *ns)
{
  while (ns->mParent && ns->mParent->mName == ns->mName)
    ns = ns->mParent;
  return ns;
}

// Namespace tables are not rebuilt when a link changes, so one built before
// would keep an old chain: a chain that really changed trashes them.
bool linkLevel(StringTableEntry parent, StringTableEntry child, bool &changed, ScriptNamespaceLinks *links)
{
  Namespace *base = linkBase(Con::lookupNamespace(child));
  Namespace *before = base->mParent;
  if (!Con::linkNamespaces(parent, child))
    return false;
  if (base->mParent != before)
    changed = true;
  if (links) {
    links->parent[links->count] = parent;
    links->child[links->count] = child;
    links->count++;
  }
  return true;
}

// Links object name -> class -> superclass -> the class's own namespace,
// skipping levels that are unset or whose link fails; returns the lowest.
// The links made are noted in links when given.
Namespace *linkScriptChain(StringTableEntry className, StringTableEntry superClass, StringTableEntry cls,
                           StringTableEntry objectName, ScriptNamespaceLinks *links)
{
  bool changed = false;
  StringTableEntry parent = className;
  if (isSet(superClass) && linkLevel(parent, superClass, changed, links))
    parent = superClass;
  if (isSet(cls) && linkLevel(parent, cls, changed, links))
    parent = cls;
  if (isSet(objectName) && linkLevel(parent, objectName, changed, links))
    parent = objectName;
  if (changed)
    Namespace::trashCache();
  return Namespace::find(parent);
}

bool hasLinks(StringTableEntry superClass, StringTableEntry cls, StringTableEntry objectName)
{
  return isSet(superClass) || isSet(cls) || isSet(objectName);
}

// Undoes the noted links from the bottom up. Only links that were made are
// undone: a level whose link failed was never this object's to undo.
void unlinkScriptChain(ScriptNamespaceLinks &links)
{
  bool changed = false;
  while (links.count) {
    links.count--;
    Namespace *base = linkBase(Con::lookupNamespace(links.child[links.count]));
    Namespace *before = base->mParent;
    if (Con::unlinkNamespaces(links.parent[links.count], links.child[links.count]) && base->mParent != before)
      changed = true;
  }
  if (changed)
    Namespace::trashCache();
}
} // namespace

// A name interned once, at its first use (when the text itself was before).
#define KV_INTERNED(text)                                                \
  [] {                                                                   \
    static const StringTableEntry interned = StringTable->insert(text); \
    return interned;                                                     \
  }()

// ---- ScriptObject ----------------------------------------------------------------

ScriptObject::ScriptObject() : mClassName(emptyStringEntry()), mSuperClassName(emptyStringEntry()) {}

void ScriptObject::initPersistFields()
{
  addGroup("Classes", "Script objects have the ability to inherit and have class information.");
  addField("class", TypeString, Offset(mClassName, ScriptObject), 1, nullptr, "Class of object.");
  addField("superClass", TypeString, Offset(mSuperClassName, ScriptObject), 1, nullptr, "Superclass of object.");
  endGroup("Classes");
}

ScriptObject::~ScriptObject() { delete mLinks; }

bool ScriptObject::onAdd()
{
  if (!Parent::onAdd())
    return false;
  const StringTableEntry objectName = getName();
  // The links are kept for onRemove; an object that makes none has no record
  // and takes the class's own namespace (namespaces live as long as the
  // process).
  if (!mLinks && hasLinks(mSuperClassName, mClassName, objectName))
    mLinks = new ScriptNamespaceLinks;
  if (mLinks) {
    mLinks->count = 0;
    mNameSpace = linkScriptChain(KV_INTERNED("ScriptObject"), mSuperClassName, mClassName, objectName, mLinks);
  } else {
    static Namespace *const own = Namespace::find(KV_INTERNED("ScriptObject"));
    mNameSpace = own;
  }
  Con::executeIdCallback(this, mNameSpace, KV_INTERNED("onAdd"));
  return true;
}

void ScriptObject::onRemove()
{
  Con::executeIdCallback(this, mNameSpace, KV_INTERNED("onRemove"));

  if (mLinks)
    unlinkScriptChain(*mLinks);
  Parent::onRemove();
}

// ---- ScriptGroup -----------------------------------------------------------------

ScriptGroup::ScriptGroup() : mClassName(emptyStringEntry()), mSuperClassName(emptyStringEntry()) {}

void ScriptGroup::initPersistFields()
{
  addGroup("Classes");
  addField("class", TypeString, Offset(mClassName, ScriptGroup));
  addField("superClass", TypeString, Offset(mSuperClassName, ScriptGroup));
  endGroup("Classes");
}

bool ScriptGroup::onAdd()
{
  if (!Parent::onAdd())
    return false;
  mNameSpace = linkScriptChain(KV_INTERNED("ScriptGroup"), mSuperClassName, mClassName, getName(), nullptr);
  Con::executeIdCallback(this, KV_INTERNED("onAdd"));
  return true;
}

void ScriptGroup::onRemove()
{
  Con::executeIdCallback(this, KV_INTERNED("onRemove"));
  Parent::onRemove();
}

// ---- ScriptClass -----------------------------------------------------------------

ScriptClass::ScriptClass() : mLibraryName(emptyStringEntry()), mClassName(emptyStringEntry()) {}

void ScriptClass::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("ClassLibrary", "Script objects have the ability to inherit and have class information.");
  addField("libraryName", TypeString, Offset(mLibraryName, ScriptClass), 1, nullptr, "Class Library This Belongs to.");
  addField("className", TypeString, Offset(mClassName, ScriptClass), 1, nullptr,
           "Script Class Namespace this object defines.");
  endGroup("ClassLibrary");
}

bool ScriptClass::onAdd()
{
  SimGroup *classGroup = Sim::getScriptClassGroup();
  if (!classGroup) {
    Con::errorf("ScriptClass::onAdd - No ScriptClassGroup found!");
    return false;
  }
  if (!Parent::onAdd())
    return false;
  if (!isSet(mLibraryName)) {
    classGroup->addObject(this);
    return true;
  }
  if (SimGroup *library = dynamic_cast<SimGroup *>(classGroup->findByInternalName(mLibraryName))) {
    library->addObject(this);
    return true;
  }
  SimGroup *library = new SimGroup;
  if (!library->registerObject()) {
    Con::errorf("ScriptClass::onAdd - Unable to create non-existent Script ClassLibrary %s!", mLibraryName);
    delete library;
    return false;
  }
  library->assignInternalName(mLibraryName);
  classGroup->addObject(library);
  library->addObject(this);
  return true;
}
