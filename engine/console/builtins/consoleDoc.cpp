// The documentation dumps: the script interface of the running program as
// pseudo-declarations in a documentation-comment style, one console line per
// call of Con::printf. dumpConsoleFunctions prints the global functions,
// dumpConsoleClasses every named namespace (parents first) with its
// functions and, for classes, their fields.
#include "console/core/consoleInternal.h"
#include "console/core/consoleObject.h"
#include "console/core/consoleRegistration.h"
#include "console/core/dynamicTypes.h"
#include "core/tVector.h"
#include "platform/platform.h"

namespace {
// By NamespaceEntry type.
const char *const kEntryTypeNames[] = {"Script", "string", "int", "float", "void", "bool"};

// Goes through "%s" so that a percent sign in the text is printed and not read as a format.
void line(const char *text) { Con::printf("%s", text); }

// The "(" that opens an argument list in a usage text, or null.
const char *findArgumentList(const char *usage, const char *functionName)
{
  // The forms are tried in order: a usage that starts with the list, a call after a dot as in
  // "%obj.move(x, y)", then the function's own name followed by a list. The last two need a
  // closing parenthesis as well; the first is returned without that check.
  if (usage[0] == '(')
    return usage;
  if (const char *dot = dStrchr(usage, '.')) {
    const char *open = dStrchr(dot, '(');
    if (open && dStrchr(open, ')'))
      return open;
  }
  if (const char *name = dStrstr(usage, functionName)) {
    const char *open = dStrchr(name + dStrlen(functionName), '(');
    if (open && dStrchr(open, ')'))
      return open;
  }
  return nullptr;
}

void printEntry(NamespaceEntry *entry)
{
  // Types outside this range are not functions with a name in kEntryTypeNames, which is indexed by
  // the type below.
  if (entry->mType < NamespaceEntry::ScriptFunctionType || entry->mType > NamespaceEntry::BoolCallbackType)
    return;
  const char *usage = entry->mUsage ? entry->mUsage : "";
  Vector<char> args, comment;
  // Both start as empty strings, so they can be printed even if the usage yields nothing.
  args.push_back(0);
  comment.push_back(0);
  if (const char *open = findArgumentList(usage, entry->mFunctionName)) {
    // Only a usage that begins with "(" can lack the ")": no arguments then,
    // and no comment.
    if (const char *close = dStrchr(open, ')')) {
      // The size covers the text between the parentheses plus a terminator. For "(a, b)" close -
      // open is 5: four characters are copied and the fifth is the zero.
      args.setSize(static_cast<U32>(close - open));
      dMemcpy(args.address(), open + 1, static_cast<dsize_t>(close - open - 1));
      args.last() = 0;
      comment.setSize(static_cast<U32>(dStrlen(close + 1) + 1));
      dStrcpy(comment.address(), close + 1);
    }
  } else {
    comment.setSize(static_cast<U32>(dStrlen(usage) + 1));
    dStrcpy(comment.address(), usage);
  }
  // A usage such as "foo(x);" leaves only ";" after the list, which is no comment worth printing.
  if (comment[0] && comment[0] != ';')
    Con::printf("   /*! %s */", comment.address());
  Con::printf("   %s%s %s(%s) {}", "virtual ", kEntryTypeNames[entry->mType], entry->mFunctionName, args.address());
}

// The namespace's own entries in the order of its entry list.
void printNamespaceEntries(Namespace *ns)
{
  for (NamespaceEntry *entry = ns->mEntryList; entry; entry = entry->mNext)
    printEntry(entry);
}

void printDocs(const char *docs)
{
  if (docs && *docs)
    Con::printf("   %s", docs);
}

void printClassFields(AbstractClassRep *rep)
{
  // Group markers sit in the field list among the real fields, so printing in list order puts each
  // field inside its group.
  for (const AbstractClassRep::Field &field : rep->mFieldList) {
    switch (field.type) {
    case AbstractClassRep::StartGroupFieldType:
      line("");
      Con::printf("   /*! @name %s", field.pGroupname ? field.pGroupname : "");
      if (field.pFieldDocs && *field.pFieldDocs) {
        line("   ");
        printDocs(field.pFieldDocs);
      }
      // Ends the comment begun with @name; the group opened here lasts until an end marker prints
      // "@}".
      line("   @{ */");
      break;
    case AbstractClassRep::EndGroupFieldType:
      line("   /// @}");
      line("");
      break;
    case AbstractClassRep::DeprecatedFieldType:
      line("   /*!");
      if (field.pFieldDocs && *field.pFieldDocs) {
        printDocs(field.pFieldDocs);
        line("   ");
      }
      line("   @deprecated This member is deprecated, which means that its value is always undefined.");
      line("    */");
      Con::printf("   %s %s;", "deprecated", field.pFieldname);
      break;
    default: {
      line("   /*!");
      if (field.pFieldDocs && *field.pFieldDocs) {
        printDocs(field.pFieldDocs);
        line("   ");
      }
      line("    */");
      // A type id with no registered type gives null and prints as "<unknown>".
      ConsoleBaseType *type = ConsoleBaseType::getTypeById(field.type);
      Con::printf("   %s %s;", type ? type->getTypeClassName() : "<unknown>", field.pFieldname);
      break;
    }
    }
  }
}

bool contains(const Vector<Namespace *> &list, Namespace *ns)
{
  for (Namespace *n : list)
    if (n == ns)
      return true;
  return false;
}

// Every namespace without a package, each after its parents.
void orderParentsFirst(Vector<Namespace *> &listed)
{
  for (Namespace *ns = Namespace::getNamespaceList(); ns; ns = ns->mNext) {
    Vector<Namespace *> chain;
    // Climbs from the namespace to its topmost parent, stopping early at one already listed. The
    // inner test ends the climb if the parents form a loop, which would otherwise never finish.
    for (Namespace *walk = ns; walk && !contains(listed, walk); walk = walk->mParent)
      if (!contains(chain, walk))
        chain.push_back(walk);
      else
        break;
    // The chain runs child to parent, so it is appended backwards: C, B, A is listed as A, B, C.
    // Package namespaces are left out only here, after the climb, so that their parents are still
    // reached.
    for (S32 i = chain.size() - 1; i >= 0; --i)
      if (!chain[static_cast<U32>(i)]->mPackage)
        listed.push_back(chain[static_cast<U32>(i)]);
  }
}
} // namespace

ConsoleFunction(dumpConsoleFunctions, void, 1, 1, "")
{
  line("namespace Global {");
  // Climbing the parents puts the functions of namespaces linked above the global one under the
  // same heading.
  for (Namespace *ns = Namespace::global(); ns; ns = ns->mParent)
    printNamespaceEntries(ns);
  line("};");
  line("");
}

ConsoleFunction(dumpConsoleClasses, void, 1, 1, "")
{
  Namespace::trashCache();
  Vector<Namespace *> listed;
  orderParentsFirst(listed);

  for (Namespace *ns : listed) {
    if (!ns->mName)
      continue;
    const char *parentName = ns->mParent ? ns->mParent->mName : nullptr;
    // A namespace with functions or a class is printed in full. One with neither but with a named
    // parent becomes a stub, so that classes derived from it still have a base in the output. With
    // no named parent either, nothing is printed.
    if (ns->mEntryList || ns->mClassRep) {
      if (parentName)
        Con::printf("class  %s : public %s {", ns->mName, parentName);
      else
        Con::printf("class  %s {", ns->mName);
      line("  public:");
      printNamespaceEntries(ns);
      if (ns->mClassRep)
        printClassFields(ns->mClassRep);
      line("};");
      line("");
    } else if (parentName) {
      line("/// Stub class");
      line("/// ");
      line("/// @note This is a stub class to ensure a proper class hierarchy. No ");
      line("///       information was available for this class.");
      Con::printf("class  %s : public %s {", ns->mName, parentName);
      line("  public:");
      line("};");
      line("");
    }
  }
}
