/*
 * Keeps a map from vertex names to indices while a graph is read from XML. A vertex is known by
 * the text of its "name" child, which NameOf fetches for both VertexVisited and StoreVertex;
 * GetVertexIndex later turns a name back into its index. Missing elements, names and vertices are
 * thrown as exceptions.
 */
#include "game/Utilities/xmlGraph.h"

#include <cstring>
#include <new>

#include "game/Utilities/Exception.h"

namespace KVG {

XMLGraph::XMLGraph()
{
  // The nothrow new lets a failed allocation surface as a KVG exception instead of std::bad_alloc.
  mNames = new (std::nothrow) std::map<std::string, S32>;
  if (!mNames)
    KVG_THROW("KVG::XMLGraph::XMLGraph", "XMLGraph failed at memory allocation", 6);
}

XMLGraph::~XMLGraph() { delete mNames; }

bool XMLGraph::IsElement(const XMLElement *element, const char *name)
{
  if (!element)
    KVG_THROW("KVG::XMLGraph::IsElement", "NULL XML pointer passed as parameter", 2);
  return element->GetName() == name;
}

char *XMLGraph::CreateGraphName(const XMLElement *element)
{
  if (!element)
    KVG_THROW("KVG::XMLGraph::CreateGraphName", "NULL XML pointer passed as parameter", 2);
  const XMLElement *name = element->FindByPathOrReport("name");
  if (!name)
    KVG_THROW("KVG::XMLGraph::CreateGraphName", KVString("Graph missing \"name\": ") + element->GetName(), 1);
  KVString text = name->GetText();
  // The extra byte holds the terminating zero, which the copy below includes.
  char *copy = new char[text.Length() + 1];
  std::memcpy(copy, text.CStr(), text.Length() + 1);
  return copy;
}

// Takes the caller's name so that the exception points to the public method that was called.
KVString XMLGraph::NameOf(const XMLElement *element, const char *function) const
{
  if (!element)
    KVG_THROW(function, "NULL pointer passed as argument", 2);
  if (!mNames)
    KVG_THROW(function, "Map for vertex storage is uninitialized", 2);
  const XMLElement *name = element->FindByPathOrReport("name");
  if (!name)
    KVG_THROW(function, KVString("Unable to find name for node: ") + element->GetName(), 1);
  return name->GetText();
}

bool XMLGraph::VertexVisited(const XMLElement *element) const
{
  // Must run before the map is used, because NameOf also checks that the map exists.
  KVString name = NameOf(element, "KVG::XMLGraph::VertexVisited");
  return mNames->count(std::string(name.CStr(), name.Length())) != 0;
}

void XMLGraph::StoreVertex(const XMLElement *element, S32 index)
{
  KVString name = NameOf(element, "KVG::XMLGraph::StoreVertex");
  // emplace leaves an existing entry alone: storing a name with 0 and then with 3 keeps 0.
  mNames->emplace(std::string(name.CStr(), name.Length()), index);
}

S32 XMLGraph::GetVertexIndex(const KVString &name) const
{
  if (!mNames)
    KVG_THROW("KVG::XMLGraph::GetVertexIndex", "Map for vertex storage is uninitialized", 2);
  auto found = mNames->find(std::string(name.CStr(), name.Length()));
  // An unknown name throws here, so callers that are unsure ask VertexVisited first.
  if (found == mNames->end())
    KVG_THROW("KVG::XMLGraph::GetVertexIndex", KVString("Invalid vertex name: ") + name, 1);
  return found->second;
}

S32 XMLGraph::GetVertexIndex(const XMLElement *element, const char *childName) const
{
  if (!element)
    KVG_THROW("KVG::XMLGraph::GetVertexIndex", "NULL pointer passed as argument", 2);
  const XMLElement *child = element->FindByPathOrReport(childName);
  if (!child)
    KVG_THROW("KVG::XMLGraph::GetVertexIndex",
              KVString("Failed to find ") + childName + " in " + element->GetName(), 1);
  // A failed lookup is wrapped, so the exception shows that the name came from a child element.
  try {
    return GetVertexIndex(child->GetText());
  } catch (Exception *e) {
    KVG_RETHROW("KVG::XMLGraph::GetVertexIndex", e);
  }
}

void XMLGraph::Clear()
{
  if (mNames)
    mNames->clear();
}

} // namespace KVG
