/*
 * Checks how function lookup moves through namespaces, their parents and the active packages.
 * Tests add small callbacks with distinct results and use call to see which definition wins.
 * Lookup works on cached tables, and linking alone does not refresh them, so some tests trash the
 * cache between linking and looking up. Namespaces outlive a test, so each test uses names of its
 * own, and the fixture deactivates leftover packages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consoleTestUtil.h"
#include "core/stringTable.h"

namespace {
StringTableEntry name(const char *n) { return StringTable->insert(n); }

// The letter returned tells which definition was reached.
const char *retA(SimObject *, S32, const char **) { return "A"; }
const char *retB(SimObject *, S32, const char **) { return "B"; }
const char *retC(SimObject *, S32, const char **) { return "C"; }

// What calling fn through ns returns, or "<none>".
std::string call(Namespace *ns, const char *fn)
{
  NamespaceEntry *e = ns->lookup(name(fn));
  if (!e)
    return "<none>";
  const char *argv[] = {fn};
  return e->execute(1, argv, &gEvalState);
}

struct ConsoleNamespaces : ::testing::Test {
  ConsoleStateGuard guard;
  void TearDown() override
  {
    // Deactivating package 0 also takes the later ones with it. The count is read again on each
    // pass, so the loop copes with several leaving at once.
    while (Namespace::getActivePackageCount())
      Namespace::deactivatePackage(Namespace::getActivePackage(0));
  }
};
} // namespace

TEST_F(ConsoleNamespaces, FindCreatesOnceAndKeepsNameAndPackageApart)
{
  Namespace *a = Namespace::find(name("NsFindA"));
  EXPECT_EQ(Namespace::find(name("nsfinda")), a);
  // The package is part of the key: the same class name with a package is a separate namespace.
  Namespace *pkg = Namespace::find(name("NsFindA"), name("NsFindPkg"));
  EXPECT_NE(pkg, a);
  EXPECT_EQ(pkg->mPackage, name("NsFindPkg"));
  EXPECT_EQ(Con::lookupNamespace(nullptr), Namespace::global());
  EXPECT_EQ(Con::lookupNamespace("NsFindA"), a);
  EXPECT_EQ(Namespace::global()->mName, nullptr);
}

TEST_F(ConsoleNamespaces, LookupSeesParentsAndNearestDefinitionWins)
{
  Namespace *base = Namespace::find(name("NsChainBase"));
  Namespace *mid = Namespace::find(name("NsChainMid"));
  Namespace *leaf = Namespace::find(name("NsChainLeaf"));
  // The parent comes first in both link calls. Together they make the chain leaf, mid, base.
  ASSERT_TRUE(Con::linkNamespaces("NsChainBase", "NsChainMid"));
  ASSERT_TRUE(Con::classLinkNamespaces(mid, leaf));
  base->addCommand(name("chainFn"), retA, "", 0, 0);
  base->addCommand(name("chainOnlyBase"), retB, "", 0, 0);
  mid->addCommand(name("chainFn"), retC, "", 0, 0);

  // Both base and mid define chainFn; mid is nearer to leaf.
  EXPECT_EQ(call(leaf, "chainFn"), "C");
  EXPECT_EQ(call(leaf, "chainOnlyBase"), "B");
  EXPECT_EQ(call(base, "chainFn"), "A");
  EXPECT_EQ(call(leaf, "chainMissing"), "<none>");
  // A namespace without own entries uses its parent's table.
  EXPECT_EQ(leaf->mHashTable, mid->mHashTable);
  EXPECT_EQ(leaf->mHashSize % 2, 1u);

  // Redefinition replaces the entry in place; inheritors see it after the rebuild.
  NamespaceEntry *before = mid->lookup(name("chainFn"));
  mid->addCommand(name("chainFn"), retB, "", 0, 0);
  // The same entry object is reused, so a pointer held from before now leads to the new callback.
  EXPECT_EQ(mid->lookup(name("chainFn")), before);
  EXPECT_EQ(call(leaf, "chainFn"), "B");
}

TEST_F(ConsoleNamespaces, LinkingFailsForAnotherParentAndUnlinkReportsIt)
{
  Namespace *p1 = Namespace::find(name("NsLinkP1"));
  Namespace *p2 = Namespace::find(name("NsLinkP2"));
  Namespace *child = Namespace::find(name("NsLinkChild"));
  ASSERT_TRUE(child->classLinkTo(p1));
  // Linking again to the same parent succeeds and is counted, which is why two unlinks are needed
  // below.
  EXPECT_TRUE(child->classLinkTo(p1));
  EXPECT_FALSE(child->classLinkTo(p2));
  EXPECT_EQ(child->mParent, p1);

  LineCapture capture;
  EXPECT_FALSE(child->unlinkClass(p2));
  // The message names the parent that is linked, NsLinkP1, not the one asked for.
  EXPECT_TRUE(capture.contains("Error, cannot unlink namespace parent linkage for NsLinkChild for NsLinkP1."));
  EXPECT_EQ(child->mParent, p1);

  EXPECT_TRUE(Con::unlinkNamespaces("NsLinkP1", "NsLinkChild"));
  EXPECT_EQ(child->mParent, p1) << "two links need two unlinks";
  EXPECT_TRUE(child->unlinkClass(p1));
  EXPECT_EQ(child->mParent, nullptr);
}

TEST_F(ConsoleNamespaces, LinkDoesNotRebuildTablesUntilTheCacheIsTrashed)
{
  Namespace *parent = Namespace::find(name("NsStaleParent"));
  Namespace *child = Namespace::find(name("NsStaleChild"));
  parent->addCommand(name("staleFn"), retA, "", 0, 0);
  child->addCommand(name("staleOwn"), retB, "", 0, 0);
  EXPECT_EQ(call(child, "staleFn"), "<none>");
  ASSERT_TRUE(child->classLinkTo(parent));
  EXPECT_EQ(call(child, "staleFn"), "<none>");
  Namespace::trashCache();
  EXPECT_EQ(call(child, "staleFn"), "A");
  // The namespaces outlive the test: leave them unlinked for a repeated run.
  EXPECT_TRUE(child->unlinkClass(parent));
  Namespace::trashCache();
}

TEST_F(ConsoleNamespaces, EntryListHoldsVisibleEntriesSortedIgnoringCase)
{
  Namespace *parent = Namespace::find(name("NsListParent"));
  Namespace *child = Namespace::find(name("NsListChild"));
  ASSERT_TRUE(child->classLinkTo(parent));
  parent->addCommand(name("beta"), retA, "", 0, 0);
  parent->addCommand(name("Alpha"), retA, "", 0, 0);
  child->addCommand(name("gamma"), retB, "", 0, 0);
  child->addCommand(name("BETA"), retB, "", 0, 0);

  Vector<NamespaceEntry *> list;
  child->getEntryList(&list);
  // BETA and beta are one name; the child's entry wins.
  std::vector<std::string> names;
  for (NamespaceEntry *e : list)
    names.push_back(e->mFunctionName);
  // Four commands were added, but beta and BETA share one interned name, which leaves three.
  ASSERT_EQ(names.size(), 3u);
  // Interning keeps one spelling for names that differ in case, and that may come from an earlier
  // insert, so the texts are compared without case.
  EXPECT_STRCASEEQ(names[0].c_str(), "alpha");
  EXPECT_STRCASEEQ(names[1].c_str(), "beta");
  EXPECT_EQ(list[1]->mNamespace, child);
  EXPECT_STRCASEEQ(names[2].c_str(), "gamma");
}

TEST_F(ConsoleNamespaces, PackagesOverrideWhileActiveAndStackNewestFirst)
{
  Namespace *base = Namespace::find(name("NsPkgBase"));
  base->addCommand(name("pkgFn"), retA, "", 0, 0);
  // Adding commands to a package's namespace changes nothing for NsPkgBase until the package is
  // activated.
  Namespace::find(name("NsPkgBase"), name("NsPkgOne"))->addCommand(name("pkgFn"), retB, "", 0, 0);
  Namespace::find(name("NsPkgBase"), name("NsPkgTwo"))->addCommand(name("pkgFn"), retC, "", 0, 0);

  EXPECT_TRUE(Namespace::isPackage(name("NsPkgOne")));
  EXPECT_FALSE(Namespace::isPackage(name("NsPkgNever")));
  EXPECT_EQ(call(base, "pkgFn"), "A");

  Namespace::activatePackage(name("NsPkgOne"));
  EXPECT_EQ(call(base, "pkgFn"), "B");
  Namespace::activatePackage(name("NsPkgTwo"));
  EXPECT_EQ(call(base, "pkgFn"), "C");
  Namespace::activatePackage(name("NsPkgOne")); // already active: nothing
  EXPECT_EQ(Namespace::getActivePackageCount(), 2);

  // Deactivating the first takes the later one with it.
  Namespace::deactivatePackage(name("NsPkgOne"));
  EXPECT_EQ(Namespace::getActivePackageCount(), 0);
  EXPECT_EQ(call(base, "pkgFn"), "A");
  Namespace::activatePackage(name("NsPkgOne"));
  EXPECT_EQ(call(base, "pkgFn"), "B");
  // The later package left with the first one, and activating the first again does not bring it
  // back.
  EXPECT_FALSE(Namespace::isPackageActive(name("NsPkgTwo")));

  // Unlink and relink restore the same stack.
  Namespace::activatePackage(name("NsPkgTwo"));
  // Takes the packages' functions out of reach while remembering the stack, unlike deactivation,
  // so relinkPackages can restore both in the same order.
  Namespace::unlinkPackages();
  EXPECT_EQ(call(base, "pkgFn"), "A");
  Namespace::relinkPackages();
  EXPECT_EQ(Namespace::getActivePackageCount(), 2);
  EXPECT_EQ(call(base, "pkgFn"), "C");
  Namespace::deactivatePackage(name("NsPkgTwo"));
  EXPECT_EQ(call(base, "pkgFn"), "B");
}

TEST_F(ConsoleNamespaces, PackageFunctionsReachClassChildrenAndLinksGoBelowPackages)
{
  Namespace *parent = Namespace::find(name("NsPkgClassParent"));
  Namespace *child = Namespace::find(name("NsPkgClassChild"));
  parent->addCommand(name("classFn"), retA, "", 0, 0);
  Namespace::find(name("NsPkgClassParent"), name("NsPkgClass"))->addCommand(name("classFn"), retB, "", 0, 0);
  Namespace::find(name("NsPkgClassChild"), name("NsPkgClass"))->addCommand(name("childFn"), retC, "", 0, 0);
  Namespace::activatePackage(name("NsPkgClass"));
  // Linked while the package is active. The parent has to go below the package's own namespace, or
  // childFn or classFn would be lost from the chain.
  ASSERT_TRUE(child->classLinkTo(parent));
  // Needed because linking leaves the cached tables as they were.
  Namespace::trashCache();
  EXPECT_EQ(call(child, "classFn"), "B");
  EXPECT_EQ(call(child, "childFn"), "C");
  Namespace::deactivatePackage(name("NsPkgClass"));
  EXPECT_EQ(call(child, "classFn"), "A");
  EXPECT_EQ(call(child, "childFn"), "<none>");
  // Deactivation removes just the package's layer; the class link made meanwhile stays.
  EXPECT_EQ(child->mParent, parent);
}

TEST_F(ConsoleNamespaces, PackageLimitIsFiveHundredTwelve)
{
  // These names have no functions behind them, yet each takes one of the 512 places.
  for (int i = 0; i < Namespace::MaxActivePackages; ++i) {
    std::string n = "NsLimit" + std::to_string(i);
    Namespace::activatePackage(name(n.c_str()));
  }
  ASSERT_EQ(Namespace::getActivePackageCount(), 512);
  LineCapture capture;
  Namespace::activatePackage(name("NsLimitOneTooMany"));
  EXPECT_EQ(Namespace::getActivePackageCount(), 512);
  EXPECT_TRUE(capture.contains("ActivatePackage(NsLimitOneTooMany) failed - Max package limit reached: 512"));
}

TEST_F(ConsoleNamespaces, ScriptFunctionsSwitchPackagesAndReportThem)
{
  Namespace::find(name("NsScriptPkgBase"), name("NsScriptPkg"))->addCommand(name("scriptPkgFn"), retB, "", 0, 0);
  // The count passed to executeFunction includes the function's name in place 0. Results come back
  // as text, "1" or "0".
  const char *isArgs[] = {"isPackage", "NsScriptPkg"};
  EXPECT_STREQ(Con::executeFunction(2, isArgs), "1");
  const char *notArgs[] = {"isPackage", "NsScriptPkgNone"};
  EXPECT_STREQ(Con::executeFunction(2, notArgs), "0");
  const char *onArgs[] = {"activatePackage", "NsScriptPkg"};
  Con::executeFunction(2, onArgs);
  EXPECT_TRUE(Namespace::isPackageActive(name("NsScriptPkg")));
  // Lower case reaches the same package, because the name is interned.
  const char *offArgs[] = {"deactivatePackage", "nsscriptpkg"};
  Con::executeFunction(2, offArgs);
  EXPECT_FALSE(Namespace::isPackageActive(name("NsScriptPkg")));
}

TEST_F(ConsoleNamespaces, BacktraceNamesEveryFrameOutermostFirst)
{
  // A frame without a function adds a bare arrow, hence the doubled "->" in the expected line. The
  // global namespace adds no prefix, while BtClass is written before its method.
  gEvalState.pushFrame(nullptr, nullptr);
  gEvalState.pushFrame(name("outerFn"), Namespace::global());
  gEvalState.pushFrame(name("method"), Namespace::find(name("BtClass")));
  LineCapture capture;
  const char *argv[] = {"backtrace"};
  Con::executeFunction(1, argv);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0], "BackTrace: ->->outerFn->BtClass::method");
}

TEST_F(ConsoleNamespaces, IsFunctionNeverInternsAName)
{
  EXPECT_FALSE(Con::isFunction("nsNeverInternedFunctionName"));
  // StringTable lookup does not insert, so it can show that isFunction left no trace. Interning
  // this name anywhere else in the test program would break the check.
  EXPECT_EQ(StringTable->lookup("nsNeverInternedFunctionName"), nullptr);
  EXPECT_TRUE(Con::isFunction("backtrace"));
  EXPECT_TRUE(Con::isFunction("BACKTRACE"));
}
