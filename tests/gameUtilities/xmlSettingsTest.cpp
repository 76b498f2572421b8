#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/Utilities/XMLSettings.h"
#include "xmlTestSupport.h"

using KVG::KVString;
using KVG::KVWString;
using KVG::XMLElement;
using KVG::XMLSettings;

namespace {

// The holder of a subtree kept outside the tree between two steps of a case.
XMLElement *gParked = nullptr;

std::vector<std::string> ChildTexts(const XMLElement *e)
{
  std::vector<std::string> out;
  XMLElement::ChildIterator it(e);
  while (it.HasMore()) {
    XMLElement *child = it.Next();
    out.push_back(std::string(child->GetName().CStr()) + "=" + child->GetText().CStr());
  }
  return out;
}

// A settings tree over the given files, loaded in order.
class SettingsTest : public ::testing::Test {
protected:
  SettingsTest() : settings(&sink) {}

  void Load(const std::string &text, const char *name = "settings.xml")
  {
    auto doc = ParseText(text, sink, name);
    ASSERT_TRUE(settings.AddDocument(*doc));
    EXPECT_EQ(doc->GetTopElement(), nullptr);
  }

  RecordingSink sink;
  XMLSettings settings;
};

} // namespace

// ---- path look-up ----------------------------------------------------------------

TEST(XMLElementPaths, FindByPathTakesTheFirstChildOfEachName)
{
  RecordingSink sink;
  auto doc = ParseText("<top><a><b>1</b><x/></a><a><c>2</c></a><leaf>3</leaf></top>", sink);
  XMLElement *top = doc->GetTopElement();
  struct Case {
    const char *path;
    const char *text; // null: not found
  } cases[] = {
      {"a/b", "1"},   {"/a/b", "1"},   {"a//b/", "1"}, {"//a///b//", "1"}, {"leaf", "3"},
      {"a/c", nullptr},                 // only the first <a> is searched
      {"leaf/more", nullptr},           // a child without children ends the walk
      {"A/b", nullptr},                 // case-sensitive
      {"a/x", ""},                      // an empty element is found as the last name
      {"missing", nullptr},
  };
  for (const Case &c : cases) {
    XMLElement *found = top->FindByPath(c.path);
    if (!c.text)
      EXPECT_EQ(found, nullptr) << c.path;
    else
      EXPECT_EQ(Text(found), c.text) << c.path;
  }
  EXPECT_EQ(top->FindByPath(""), top);
  EXPECT_EQ(top->FindByPath("///"), top);
  EXPECT_EQ(top->FindChild("leaf"), top->FindByPath("leaf"));
  // An element without children finds nothing, not even itself.
  XMLElement *leaf = top->FindByPath("leaf");
  EXPECT_EQ(leaf->FindByPath(""), nullptr);
  EXPECT_EQ(leaf->FindByPath("x"), nullptr);
}

TEST(XMLElementPaths, FailedLookupsAreReportedToTheOwner)
{
  RecordingSink sink;
  auto doc = ParseText("<top><a/></top>", sink);
  XMLElement *top = doc->GetTopElement();
  EXPECT_EQ(top->FindByPathOrReport("a/b"), nullptr);
  EXPECT_NE(top->FindByPathOrReport("a"), nullptr);
  EXPECT_EQ(sink.alerts, (std::vector<std::string>{"Error: top/a/b not found!"}));
}

TEST(XMLElementValues, TypedGettersReadTheText)
{
  struct Case {
    const char16_t *text;
    S32 i;
    F32 f;
    bool b;
  } cases[] = {
      {u"5 ", 5, 5.0f, true},       {u"true ", 0, 0.0f, false}, {u"true", 0, 0.0f, true},
      {u"1", 1, 1.0f, true},        {u"-3.5x", -3, -3.5f, true}, {u"", 0, 0.0f, false},
      {u"  42", 42, 42.0f, true},   {u"abc", 0, 0.0f, false},    {u"0.25", 0, 0.25f, false},
      {u"TRUE", 0, 0.0f, false},
  };
  for (const Case &c : cases) {
    XMLElement e("value");
    e.SetText(KVWString(c.text));
    EXPECT_EQ(e.GetInt(), c.i) << e.GetText().CStr();
    EXPECT_FLOAT_EQ(e.GetFloat(), c.f) << e.GetText().CStr();
    EXPECT_EQ(e.GetBool(), c.b) << e.GetText().CStr();
  }
}

TEST(XMLElementChildren, AddRemoveAndInherit)
{
  XMLElement parent("parent");
  XMLElement *a = new XMLElement("a");
  parent.AddChild(a);
  EXPECT_EQ(a->GetParent(), &parent);
  parent.RemoveChild(a);
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(parent.GetChildCount(), 0);
  delete a;

  XMLElement source("source");
  source.AddChild(new XMLElement("s1"));
  source.AddChild(new XMLElement("s2"));
  parent.AddChild(new XMLElement("own"));
  parent.InheritChildren(&source);
  ASSERT_EQ(parent.GetChildCount(), 3);
  EXPECT_STREQ(parent.GetChildAt(1)->GetName().CStr(), "s1");
  EXPECT_TRUE(parent.IsInherited(parent.GetChildAt(1)));
  EXPECT_FALSE(parent.IsInherited(parent.GetChildAt(0)));
  // Inherited children keep their owner; removing one leaves it with its owner.
  XMLElement *s1 = parent.GetChildAt(1);
  EXPECT_EQ(s1->GetParent(), &source);
  parent.RemoveChild(s1);
  EXPECT_EQ(s1->GetParent(), &source);
  EXPECT_FALSE(parent.IsInherited(s1));
  EXPECT_EQ(source.GetChildCount(), 2);
}

// ---- settings tree ---------------------------------------------------------------

TEST_F(SettingsTest, TopElementsHangUnderAnUnnamedRoot)
{
  EXPECT_EQ(KVG::gXMLSettings, &settings);
  Load("<application><profileman><folder>p</folder></profileman></application>");
  XMLElement *folder = settings.FindElement("application/profileman/folder");
  ASSERT_NE(folder, nullptr);
  EXPECT_STREQ(folder->GetPath().CStr(), "/application/profileman/folder");
  EXPECT_STREQ(settings.GetRoot()->GetPath().CStr(), "");
  EXPECT_EQ(settings.GetRoot()->GetLine(), -1);
  EXPECT_EQ(folder->GetOwner(), &sink);
  EXPECT_EQ(settings.GetElement("/application/profileman"), folder->GetParent());
  EXPECT_TRUE(sink.alerts.empty());

  EXPECT_EQ(settings.GetElement("application/nothing"), nullptr);
  EXPECT_EQ(settings.FindElement("application/nothing"), nullptr);
  EXPECT_EQ(sink.alerts, (std::vector<std::string>{"Error: /application/nothing not found!"}));
}

TEST_F(SettingsTest, SameTopNameIsLookedUpInTheFirstFileOnly)
{
  Load("<ai><first>1</first></ai>", "a.xml");
  Load("<ai><second>2</second></ai>", "b.xml");
  EXPECT_EQ(Text(settings.FindElement("ai/first")), "1");
  EXPECT_EQ(settings.FindElement("ai/second"), nullptr);
  EXPECT_EQ(settings.GetRoot()->GetChildCount(), 2);
}

TEST(XMLSettingsGlobal, PointerFollowsTheTree)
{
  {
    XMLSettings tree(nullptr);
    EXPECT_EQ(KVG::gXMLSettings, &tree);
    KVG::XMLDocument empty;
    EXPECT_FALSE(tree.AddDocument(empty));
  }
  EXPECT_EQ(KVG::gXMLSettings, nullptr);
}

// ---- _extends ----------------------------------------------------------------------

TEST_F(SettingsTest, ExtendsAppendsTheTargetsChildrenAfterOwnOnes)
{
  Load("<base><size>1</size><color>red</color></base>", "base.xml");
  Load("<house><_extends>/base</_extends><size>4</size></house>", "house.xml");
  EXPECT_TRUE(settings.ResolveExtends(settings.GetRoot()));
  EXPECT_TRUE(sink.alerts.empty());

  XMLElement *house = settings.FindElement("house");
  EXPECT_EQ(ChildTexts(house), (std::vector<std::string>{"size=4", "size=1", "color=red"}));
  EXPECT_EQ(Text(settings.FindElement("house/size")), "4");
  EXPECT_EQ(Text(settings.FindElement("house/color")), "red");
  EXPECT_EQ(settings.FindElement("house/_extends"), nullptr);
  // Inherited children stay with the element they came from.
  EXPECT_EQ(settings.FindElement("house/color")->GetParent(), settings.FindElement("base"));
  EXPECT_STREQ(settings.FindElement("house/color")->GetPath().CStr(), "/base/color");
  EXPECT_EQ(ChildTexts(settings.FindElement("base")), (std::vector<std::string>{"size=1", "color=red"}));
}

TEST_F(SettingsTest, ExtendsChainsGatherEveryLevel)
{
  // The chain is listed against the order of resolution: targets resolve first.
  Load("<units><c><_extends>units/b</_extends><z>c</z></c>"
       "<b><_extends>/units/a</_extends><y>b</y></b>"
       "<a><x>a</x></a></units>");
  EXPECT_TRUE(settings.ResolveExtends(settings.GetRoot()));
  EXPECT_EQ(ChildTexts(settings.FindElement("units/c")), (std::vector<std::string>{"z=c", "y=b", "x=a"}));
  EXPECT_EQ(ChildTexts(settings.FindElement("units/b")), (std::vector<std::string>{"y=b", "x=a"}));
  // Inherited subtrees are reachable through the inheritor.
  Load("<more><d><_extends>/units</_extends></d></more>");
  EXPECT_TRUE(settings.ResolveExtends(settings.GetRoot()));
  EXPECT_EQ(Text(settings.FindElement("more/d/c/x")), "a");
}

TEST_F(SettingsTest, CyclesEndAndAreReported)
{
  struct Case {
    const char *name;
    std::string text;
    std::vector<std::string> alerts;
  } cases[] = {
      {"mutual", "<r><a><_extends>r/b</_extends><p>1</p></a><b><_extends>r/a</_extends><q>2</q></b></r>",
       {"Cyclic _extends:\nr/a"}},
      {"self", "<r><a><_extends>r/a</_extends><p>1</p></a></r>", {"Cyclic _extends:\nr/a"}},
      {"ancestor", "<r><a><b><_extends>/r/a</_extends><p>1</p></b></a></r>", {"Cyclic _extends:\n/r/a"}},
      {"root", "<r><a><_extends></_extends><p>1</p></a></r>", {"Cyclic _extends:\n"}},
      {"three", "<r><a><_extends>r/b</_extends></a><b><_extends>r/c</_extends></b>"
                "<c><_extends>r/a</_extends><p>1</p></c></r>",
       {"Cyclic _extends:\nr/a"}},
  };
  for (const Case &c : cases) {
    RecordingSink caseSink;
    XMLSettings tree(&caseSink);
    auto doc = ParseText(c.text, caseSink);
    tree.AddDocument(*doc);
    EXPECT_TRUE(tree.ResolveExtends(tree.GetRoot())) << c.name;
    EXPECT_EQ(caseSink.alerts, c.alerts) << c.name;
    // No element lists itself or an element that encloses it.
    for (XMLElement *e : {tree.FindElement("r/a"), tree.FindElement("r/a/b"), tree.FindElement("r/b")}) {
      for (S32 i = 0; e && i < e->GetChildCount(); i++)
        for (XMLElement *up = e; up; up = up->GetParent())
          EXPECT_NE(e->GetChildAt(i), up) << c.name;
    }
    EXPECT_EQ(tree.FindElement("r/a/_extends"), nullptr) << c.name;
  }
}

TEST_F(SettingsTest, MutualExtendsGivesTheOuterElementTheInnerOnesChildren)
{
  Load("<r><a><_extends>r/b</_extends><p>1</p></a><b><_extends>r/a</_extends><q>2</q></b></r>");
  settings.ResolveExtends(settings.GetRoot());
  EXPECT_EQ(ChildTexts(settings.FindElement("r/a")), (std::vector<std::string>{"p=1", "q=2"}));
  EXPECT_EQ(ChildTexts(settings.FindElement("r/b")), (std::vector<std::string>{"q=2"}));
}

TEST_F(SettingsTest, MissingTargetIsReportedAndTheRestResolves)
{
  Load("<r><a><_extends>/nowhere</_extends><p>1</p></a><b><_extends>/r/c</_extends></b>"
       "<c><_extends>/r/gone</_extends><x>1</x></c><d><_extends>/r/c</_extends></d></r>");
  EXPECT_FALSE(settings.ResolveExtends(settings.GetRoot()));
  // Each missing target is reported once, in the order met.
  EXPECT_EQ(sink.alerts, (std::vector<std::string>{"Cannot find:\n/nowhere", "Cannot find:\n/r/gone"}));
  // The dead links are gone; the element keeps its own children.
  EXPECT_EQ(ChildTexts(settings.FindElement("r/a")), (std::vector<std::string>{"p=1"}));
  // Links after a failure, and links to an element whose own link failed, resolve.
  EXPECT_EQ(ChildTexts(settings.FindElement("r/b")), (std::vector<std::string>{"x=1"}));
  EXPECT_EQ(ChildTexts(settings.FindElement("r/d")), (std::vector<std::string>{"x=1"}));
  EXPECT_FALSE(settings.FindElement("r/a")->IsResolving());
  EXPECT_FALSE(settings.GetRoot()->IsResolving());
  // Nothing is left to report on a second pass.
  sink.alerts.clear();
  EXPECT_TRUE(settings.ResolveExtends(settings.GetRoot()));
  EXPECT_TRUE(sink.alerts.empty());
}

TEST_F(SettingsTest, TargetInsideALinkIsRefused)
{
  Load("<r><b><_extends>/r/a/_extends</_extends></b><a><_extends x=\"1\">/r/c</_extends></a><c><y>2</y></c></r>");
  EXPECT_TRUE(settings.ResolveExtends(settings.GetRoot()));
  EXPECT_EQ(sink.alerts, (std::vector<std::string>{"Cannot extend from:\n/r/a/_extends"}));
  EXPECT_EQ(settings.FindElement("r/b")->GetChildCount(), 0);
  EXPECT_EQ(ChildTexts(settings.FindElement("r/a")), (std::vector<std::string>{"y=2"}));
}

TEST_F(SettingsTest, LongChainsAreCutOff)
{
  std::string text = "<r>";
  const int n = 1500;
  for (int i = 0; i < n; i++)
    text += "<e" + std::to_string(i) + "><_extends>/r/e" + std::to_string(i + 1) + "</_extends></e" +
            std::to_string(i) + ">";
  text += "<e" + std::to_string(n) + "><v>end</v></e" + std::to_string(n) + "></r>";
  Load(text);
  // The failure lies inside a target's resolution, whose result does not count.
  EXPECT_TRUE(settings.ResolveExtends(settings.GetRoot()));
  ASSERT_EQ(sink.alerts.size(), 1u);
  EXPECT_EQ(sink.alerts[0].rfind("_extends nested too deeply:\n/r/e", 0), 0u) << sink.alerts[0];
  // The chain is cut where the depth ran out; the part past it resolved on its own.
  EXPECT_EQ(settings.FindElement("r/e0/v"), nullptr);
  EXPECT_EQ(Text(settings.FindElement(("r/e" + std::to_string(n - 1) + "/v").c_str())), "end");
  // Every element is still readable (the cut element keeps its link).
  for (int i = 0; i <= n; i++)
    ASSERT_NE(settings.FindElement(("r/e" + std::to_string(i)).c_str()), nullptr) << i;
}

// A chain far past the depth limit: reported once for the file, and the
// rest of the tree still resolves.
TEST_F(SettingsTest, AVeryLongChainIsReportedOnce)
{
  std::string text = "<r>";
  const int n = 100000;
  for (int i = 0; i < n; i++)
    text += "<e" + std::to_string(i) + "><_extends>/r/e" + std::to_string(i + 1) + "</_extends></e" +
            std::to_string(i) + ">";
  text += "<e" + std::to_string(n) + "><v>end</v></e" + std::to_string(n) + "><w><v>own</v></w></r>";
  Load(text);
  settings.ResolveExtends(settings.GetRoot());
  ASSERT_EQ(sink.alerts.size(), 1u);
  EXPECT_EQ(sink.alerts[0].rfind("_extends nested too deeply:\n/r/e", 0), 0u) << sink.alerts[0];
  EXPECT_EQ(Text(settings.FindElement("r/w/v")), "own");
  EXPECT_EQ(Text(settings.FindElement(("r/e" + std::to_string(n - 1) + "/v").c_str())), "end");
}

TEST_F(SettingsTest, ResolvingTwiceChangesNothing)
{
  Load("<base><x>1</x></base>");
  Load("<d><_extends>/base</_extends></d>");
  EXPECT_TRUE(settings.ResolveExtends(settings.GetRoot()));
  EXPECT_TRUE(settings.ResolveExtends(settings.GetRoot()));
  EXPECT_EQ(ChildTexts(settings.FindElement("d")), (std::vector<std::string>{"x=1"}));
}

TEST_F(SettingsTest, LinksLeftInATargetAreNotInherited)
{
  // b's second link is still there when a inherits from b; b deletes it later.
  Load("<r><a><_extends>r/b</_extends></a>"
       "<b><_extends>r/a</_extends><_extends>/r</_extends><q>2</q></b></r>");
  EXPECT_TRUE(settings.ResolveExtends(settings.GetRoot()));
  EXPECT_EQ(sink.alerts, (std::vector<std::string>{"Cyclic _extends:\nr/a", "Cyclic _extends:\n/r"}));
  EXPECT_EQ(ChildTexts(settings.FindElement("r/a")), (std::vector<std::string>{"q=2"}));
  EXPECT_EQ(ChildTexts(settings.FindElement("r/b")), (std::vector<std::string>{"q=2"}));
}

TEST_F(SettingsTest, ChildrenHandedBackByATargetAreNotListedTwice)
{
  // a takes b's children through the first pass; b's second link then points
  // back at a, which holds b's own children.
  Load("<r><a><_extends>r/b</_extends></a>"
       "<b><_extends>r/a</_extends><p>1</p><_extends>r/a</_extends></b></r>");
  EXPECT_TRUE(settings.ResolveExtends(settings.GetRoot()));
  EXPECT_EQ(sink.alerts, (std::vector<std::string>{"Cyclic _extends:\nr/a"}));
  EXPECT_EQ(ChildTexts(settings.FindElement("r/a")), (std::vector<std::string>{"p=1"}));
  EXPECT_EQ(ChildTexts(settings.FindElement("r/b")), (std::vector<std::string>{"p=1"}));
  EXPECT_FALSE(settings.FindElement("r/b")->IsInherited(settings.FindElement("r/b/p")));
}

// Links that reach a tree after it was resolved, by each way an element can
// gain one, are resolved by the next pass.
TEST(XMLSettingsLater, LinksGainedAfterAResolutionAreResolvedNextTime)
{
  using Edit = void (*)(XMLSettings &);
  struct Case {
    const char *name;
    Edit before; // ahead of the first pass
    Edit after;
    const char *inherited;
  } cases[] = {
      {"added", nullptr,
       [](XMLSettings &s) {
         auto *link = new XMLElement("_extends");
         link->SetText(KVWString(u"/base"));
         s.FindElement("d/e/f")->AddChild(link);
       },
       "d/e/f/x"},
      {"renamed", nullptr, [](XMLSettings &s) { s.FindElement("d/e/f/link")->SetName("_extends"); }, "d/e/f/x"},
      // A subtree taken out, given a link while outside and put back elsewhere.
      {"moved",
       [](XMLSettings &s) {
         XMLElement *t = s.FindElement("s/t");
         s.FindElement("s")->RemoveChild(t);
         t->FindChild("link")->SetName("_extends");
         s.FindElement("s")->AddChild(new XMLElement("parked"));
         s.FindElement("s/parked")->AddChild(t);
         s.FindElement("s")->RemoveChild(s.FindElement("s/parked"));
         // Kept by the root's owner-less holder until after the first pass.
         gParked = t->GetParent();
       },
       [](XMLSettings &s) {
         XMLElement *t = gParked->FindChild("t");
         gParked->RemoveChild(t);
         delete gParked;
         s.FindElement("d/e/f")->AddChild(t);
       },
       "d/e/f/t/x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    XMLSettings settings(&sink);
    for (const char *text : {"<base><x>1</x></base>", "<d><e><f><link>/base</link></f></e></d>",
                             "<s><t><link>/base</link></t></s>"}) {
      auto doc = ParseText(text, sink);
      ASSERT_TRUE(settings.AddDocument(*doc));
    }
    if (c.before)
      c.before(settings);
    EXPECT_TRUE(settings.ResolveExtends(settings.GetRoot()));
    EXPECT_EQ(settings.FindElement(c.inherited), nullptr);
    c.after(settings);
    EXPECT_TRUE(settings.ResolveExtends(settings.GetRoot()));
    EXPECT_TRUE(sink.alerts.empty());
    EXPECT_EQ(Text(settings.FindElement(c.inherited)), "1");
  }
}

// A deep tree without any link still meets the depth limit as it did.
TEST_F(SettingsTest, DeepTreesWithoutLinksAreCutOffAsBefore)
{
  XMLElement *top = new XMLElement("deep");
  settings.GetRoot()->AddChild(top);
  XMLElement *at = top;
  for (int i = 0; i < 1100; i++) {
    auto *child = new XMLElement("n");
    at->AddChild(child);
    at = child;
  }
  at->AddChild(new XMLElement("leaf"));
  settings.ResolveExtends(settings.GetRoot());
  ASSERT_EQ(sink.alerts.size(), 1u);
  EXPECT_EQ(sink.alerts[0].rfind("_extends nested too deeply:\n/deep/n/n", 0), 0u) << sink.alerts[0].substr(0, 60);
}
