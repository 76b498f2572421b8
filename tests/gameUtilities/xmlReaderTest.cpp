/*
 * Feeds small XML texts to the reader and checks the element tree, the recorded lines and the
 * exact reports. Most tests go through ParseText with a sink that collects alerts and errors,
 * because this path reports a syntax error and carries on, while the strict entry points at the
 * end throw the first error instead. Bytes and Wide build 16-bit texts, so that one text can be
 * read in both widths and compared by ExpectReadAlike. Several tests move, rename or delete
 * elements after their document is gone, to pin down who owns an element and its texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/Utilities/Exception.h"
#include "game/Utilities/XMLReader.h"
#include "xmlTestSupport.h"

using KVG::KVString;
using KVG::KVWString;
using KVG::XMLDocument;
using KVG::XMLElement;

namespace {

// Direct children in document order. Attributes are children too, so their names appear here,
// ahead of the nested elements.
std::vector<std::string> ChildNames(const XMLElement *e)
{
  std::vector<std::string> names;
  XMLElement::ChildIterator it(e);
  while (it.HasMore())
    names.push_back(it.Next()->GetName().CStr());
  return names;
}

// Takes ints so that zero bytes and values above 0x7F can be listed plainly; a string literal
// would end at a zero.
std::string Bytes(std::initializer_list<int> bytes)
{
  std::string s;
  for (int b : bytes)
    s += static_cast<char>(b);
  return s;
}

// 16-bit little-endian form of an ASCII text.
std::string Wide(const std::string &ascii)
{
  // Each character is followed by a zero high byte. No mark is added, so callers put FF FE in
  // front when the text needs one.
  std::string s;
  for (char c : ascii) {
    s += c;
    s += '\0';
  }
  return s;
}

} // namespace

TEST(XMLReader, AttributesComeFirstAsChildren)
{
  RecordingSink sink;
  auto doc = ParseText("<a x=\"1\"><b>2</b></a>", sink);
  EXPECT_TRUE(sink.alerts.empty());
  XMLElement *a = doc->GetTopElement();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a->GetName().CStr()), "a");
  EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"x", "b"}));
  EXPECT_EQ(Text(a->GetChildAt(0)), "1");
  EXPECT_EQ(Text(a->GetChildAt(1)), "2");
  // A path finds an attribute in the same way as a nested element.
  EXPECT_EQ(a->FindByPath("x"), a->GetChildAt(0));
  EXPECT_EQ(a->GetChildAt(0)->GetParent(), a);
  // Elements point to the sink of their parse, so the sink has to outlive them if they may still
  // report.
  EXPECT_EQ(a->GetOwner(), &sink);
}

TEST(XMLReader, WellFormedTextsOfTheDialect)
{
  // Each text must parse without a report. "  5 " gives "5 " because only the white space right
  // after the start tag is dropped. In the last case the bytes 3C 01 form the character 0x013C,
  // whose low byte is "<", and that is enough to open a tag in 16-bit text.
  struct Case {
    const char *name;
    std::string text;
    const char *top;
    std::vector<std::string> children;
    std::string topText;
  } cases[] = {
      {"white space after the start tag is dropped", "<a>  5 </a>", "a", {}, "5 "},
      {"no entities", "<a>x &amp; y &#65;</a>", "a", {}, "x &amp; y &#65;"},
      {"line breaks stay in content", "<a>one\r\ntwo</a>", "a", {}, "one\r\ntwo"},
      // White space after an empty element is skipped, after an end tag it stays.
      {"text around children", "<a>x<b/> y<c></c> z</a>", "a", {"b", "c"}, "xy z"},
      {"leading white space and a comment", " \n<!-- a note --> <a/>", "a", {}, ""},
      {"empty comment", "<!----><a/>", "a", {}, ""},
      {"comment before a child", "<a><!-- c --><b/></a>", "a", {"b"}, ""},
      {"header", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>", "a", {}, ""},
      {"names with digits, _ and :", "<ns:item_2 key_1=\"v\"/>", "ns:item_2", {"key_1"}, ""},
      {"nothing after the top element is read", "<a/>junk<<</b>", "a", {}, ""},
      {"UTF-8 mark", "\xEF\xBB\xBF<a>t</a>", "a", {}, "t"},
      {"16-bit with mark", Bytes({0xFF, 0xFE}) + Wide("<a><b/></a>"), "a", {"b"}, ""},
      {"16-bit without mark", Wide("<a>q</a>"), "a", {}, "q"},
      {"markup by low byte", Bytes({0xFF, 0xFE, 0x3C, 0x01}) + Wide("a/>"), "a", {}, ""},
  };
  for (const Case &c : cases) {
    RecordingSink sink;
    auto doc = ParseText(c.text, sink);
    EXPECT_TRUE(sink.alerts.empty()) << c.name << ": " << (sink.alerts.empty() ? "" : sink.alerts[0]);
    EXPECT_TRUE(sink.errors.empty()) << c.name;
    // Fatal, because the checks below read the top element.
    ASSERT_NE(doc->GetTopElement(), nullptr) << c.name;
    EXPECT_STREQ(doc->GetTopElement()->GetName().CStr(), c.top) << c.name;
    EXPECT_EQ(ChildNames(doc->GetTopElement()), c.children) << c.name;
    EXPECT_EQ(Text(doc->GetTopElement()), c.topText) << c.name;
  }
}

TEST(XMLReader, HeaderNameAndAttributesGoToTheHeaderElement)
{
  RecordingSink sink;
  auto doc = ParseText("<?xml version=\"1.0\" encoding=\"ignored\"?><a/>", sink);
  EXPECT_STREQ(doc->GetHeader()->GetName().CStr(), "xml");
  // The header is an element of its own, with its attributes as children. The encoding named there
  // has no effect: "ignored" raises no report.
  EXPECT_EQ(ChildNames(doc->GetHeader()), (std::vector<std::string>{"version", "encoding"}));
  EXPECT_EQ(Text(doc->GetHeader()->FindChild("version")), "1.0");

  RecordingSink plainSink;
  auto plain = ParseText("<a/>", plainSink);
  // Without a header in the text, the header element exists under this default name.
  EXPECT_STREQ(plain->GetHeader()->GetName().CStr(), "XML Settings");
}

TEST(XMLReader, AttributeValuesAreVerbatim)
{
  RecordingSink sink;
  auto doc = ParseText("<a v=\" x\n\ty \" w='z\"/>", sink);
  // The leading space, the line break and the tab all stay, unlike white space at the start of an
  // element's content.
  EXPECT_EQ(Text(doc->GetTopElement()->FindChild("v")), " x\n\ty ");
  // No single-quoted values: the value runs from the first double quote.
  EXPECT_FALSE(sink.alerts.empty());
}

TEST(XMLReader, CharactersKeepTheirWidth)
{
  RecordingSink sink;
  // One byte becomes one 16-bit character of the same value. A lone 0xE9 is not valid UTF-8, yet
  // it is kept as it is and not decoded.
  auto doc = ParseText("<a>\xE9</a>", sink);
  const KVWString &value = doc->GetTopElement()->GetValueRef();
  ASSERT_EQ(value.Length(), 1);
  EXPECT_EQ(value.CStr()[0], 0x00E9);

  // In 16-bit text only the whole character 0x0022 closes a value.
  std::string wide = Bytes({0xFF, 0xFE}) + Wide("<a v=\"x") + Bytes({0x22, 0x01}) + Wide("y\"/>");
  RecordingSink wideSink;
  auto wideDoc = ParseText(wide, wideSink);
  EXPECT_TRUE(wideSink.alerts.empty());
  const KVWString &v = wideDoc->GetTopElement()->FindChild("v")->GetValueRef();
  // The bytes 22 01 form 0x0122, whose low byte is a double quote. The value goes on past it and
  // holds x, 0x0122 and y. Tags are recognised by the low byte alone, so the two rules must not be
  // merged.
  ASSERT_EQ(v.Length(), 3);
  EXPECT_EQ(v.CStr()[1], 0x0122);
}

TEST(XMLReader, TextsNarrowOnlyUpToALowZeroByte)
{
  // A 0 character, and in 16-bit text one whose low byte is 0, end the
  // narrow text; the whole text stays.
  RecordingSink sink;
  // The length 10 is given because the literal has a zero byte in it; without it the text would
  // end after "x".
  auto doc = ParseText(std::string("<a>x\0y</a>", 10), sink);
  EXPECT_EQ(Text(doc->GetTopElement()), "x");
  // The wide value still has x, 0 and y.
  EXPECT_EQ(doc->GetTopElement()->GetValueRef().Length(), 3);

  // The bytes 00 01 form the character 0x0100, which is not zero, but its low byte is, and the
  // narrow text takes low bytes.
  std::string wide = Bytes({0xFF, 0xFE}) + Wide("<a>x") + Bytes({0x00, 0x01}) + Wide("y</a>");
  auto wideDoc = ParseText(wide, sink);
  EXPECT_EQ(Text(wideDoc->GetTopElement()), "x");
  const KVWString &value = wideDoc->GetTopElement()->GetValueRef();
  ASSERT_EQ(value.Length(), 3);
  EXPECT_EQ(value.CStr()[1], 0x0100);

  // Set texts follow the same rules, and the kept wide text follows them.
  XMLElement *a = wideDoc->GetTopElement();
  // U+0141 has the low byte 0x41, so the narrow form begins with "A" while the wide form keeps the
  // character.
  a->SetText(KVWString(u"\u0141z"));
  EXPECT_EQ(Text(a), "Az");
  EXPECT_EQ(a->GetValueRef(), KVWString(u"\u0141z"));
  a->SetText(KVWString("plain"));
  EXPECT_EQ(a->GetValueRef(), KVWString("plain"));
  // Setting an empty text has to clear the narrow form as well, not leave "plain" behind.
  a->SetText(KVWString());
  EXPECT_EQ(Text(a), "");
  EXPECT_TRUE(sink.alerts.empty());
}

TEST(XMLReader, ElementsOfANameStayApartAndOutliveTheirDocument)
{
  RecordingSink sink;
  auto doc = ParseText("<a><b k=\"1\"/><b k=\"2\"/><c><b/></c></a>", sink);
  // Moves the tree out of the document, so the caller now owns it and deletes it at the end of the
  // test.
  XMLElement *a = doc->TakeTopElement();
  doc.reset();
  ASSERT_EQ(ChildNames(a), (std::vector<std::string>{"b", "b", "c"}));
  // Both b elements came from the same name in the text; renaming one must not rename the other.
  a->GetChildAt(0)->SetName("renamed");
  EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"renamed", "b", "c"}));
  // After the rename the first child called b is the second one, so its k is found.
  EXPECT_EQ(Text(a->FindByPath("b/k")), "2");
  EXPECT_EQ(a->FindByPath("c/b")->GetPath(), "a/c/b");
  XMLElement *second = a->GetChildAt(1);
  // RemoveChild only detaches the element. It belongs to the caller afterwards and needs its own
  // delete.
  a->RemoveChild(second);
  delete second;
  EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"renamed", "c"}));
  EXPECT_EQ(a->FindByPath("b"), nullptr);
  delete a;
}

// A parse shares names by their text: names of one length and the same end
// letters, differing only inside, and names on either side of eight bytes
// stay distinct, in byte and 16-bit text.
TEST(XMLReader, NamesAlikeInLengthAndEndsStayDistinct)
{
  // "ab1a" and "ab2a" have one length and the same ends and differ only in the third character.
  // "abcdefgz" has eight bytes and "abcdefghz" nine. The repeats check that a name already met is
  // found again rather than confused with its neighbours.
  const std::vector<std::string> names = {"ab1a", "ab2a", "ab1a", "abcdefgz", "abcdefhz", "bbcdefgz",
                                          "abcdefghz", "abcdefgiz", "x", "x_y:z", "x_y:z", "ab2a"};
  std::string text = "<top>";
  // Each name is used for an element and for that element's attribute, so both kinds of name are
  // looked up.
  for (const std::string &name : names)
    text += "<" + name + " " + name + "=\"v\"/>";
  text += "</top>";
  for (const std::string &form : {text, Bytes({0xFF, 0xFE}) + Wide(text)}) {
    RecordingSink sink;
    auto doc = ParseText(form, sink);
    EXPECT_TRUE(sink.alerts.empty());
    EXPECT_EQ(ChildNames(doc->GetTopElement()), names);
    for (S32 i = 0; i < doc->GetTopElement()->GetChildCount(); i++)
      EXPECT_EQ(ChildNames(doc->GetTopElement()->GetChildAt(i)), std::vector<std::string>{names[i]});
  }
}

// Parsed trees keep their elements and texts together: an element moved out
// of one must outlive it, and a tree must free what it adopted from others.
TEST(XMLReader, ParsedElementsOutliveTheTreeTheyLeft)
{
  RecordingSink sink;
  const std::string text = "<a><b x=\"1\">text<c>deep</c>tail</b><d>keep</d></a>";
  // The document is a temporary and is destroyed at the end of this statement; the tree has left
  // it by then.
  XMLElement *a = ParseText(text, sink)->TakeTopElement();
  XMLElement *b = a->FindChild("b");
  // b must be detached before its parent is deleted, since the parent would free it along with its
  // other children.
  a->RemoveChild(b);
  delete a;
  // Freed storage is taken again by the next parses.
  std::vector<std::unique_ptr<XMLDocument>> others;
  // These documents stay alive in the vector, so whatever storage they took stays overwritten
  // while b is checked.
  for (int i = 0; i < 8; i++)
    others.push_back(ParseText("<z><y w=\"0\">overwrite</y><v>overwrite</v></z>", sink));
  XMLElement holder("holder");
  // holder takes b over, so the test has no delete for it.
  holder.AddChild(b);
  EXPECT_EQ(ChildNames(b), (std::vector<std::string>{"x", "c"}));
  // The text before and after a child is joined into one value.
  EXPECT_EQ(Text(b), "texttail");
  EXPECT_EQ(Text(b->FindChild("x")), "1");
  EXPECT_EQ(holder.FindByPath("b/c")->GetPath(), "holder/b/c");
  EXPECT_EQ(Text(holder.FindByPath("b/c")), "deep");
  EXPECT_TRUE(sink.alerts.empty());
}

// Each change alone, on a tree that is then freed before the other one.
TEST(XMLReader, ATreeFreesWhatItAdoptedAndChanged)
{
  // change receives the top of the first tree, the top of the second and the second document. It
  // is a plain function pointer, so the lambdas below cannot capture anything.
  struct Case {
    const char *name;
    void (*change)(XMLElement *a, XMLElement *other, XMLDocument &otherDocument);
    std::vector<std::string> children;
  };
  const Case cases[] = {
      {"adopts a child of another parse",
       [](XMLElement *a, XMLElement *other, XMLDocument &) {
         // Detached from its old parent before it is added to the new one, so that only one tree
         // owns it.
         XMLElement *q = other->FindChild("q");
         other->RemoveChild(q);
         a->AddChild(q);
       },
       {"b", "c", "q"}},
      {"adopts the top of another parse",
       [](XMLElement *a, XMLElement *, XMLDocument &document) { a->AddChild(document.TakeTopElement()); },
       {"b", "c", "p"}},
      {"adopts a made element",
       [](XMLElement *a, XMLElement *, XMLDocument &) {
         // Made with new and handed over, so a parsed tree has to free an ordinary element beside
         // those of its own parse.
         XMLElement *made = new XMLElement("made");
         made->SetText(KVWString("6"));
         a->FindChild("c")->AddChild(made);
       },
       {"b", "c"}},
      {"renames", [](XMLElement *a, XMLElement *, XMLDocument &) { a->FindChild("b")->SetName("renamed"); },
       {"renamed", "c"}},
      {"sets a text", [](XMLElement *a, XMLElement *, XMLDocument &) { a->FindChild("b")->SetText(KVWString("7")); },
       {"b", "c"}},
      {"widens a text", [](XMLElement *a, XMLElement *, XMLDocument &) { a->FindChild("b")->GetValueRef(); },
       {"b", "c"}},
      {"inherits", [](XMLElement *a, XMLElement *other, XMLDocument &) { a->InheritChildren(other); },
       {"b", "c", "q", "r"}},
  };
  for (const Case &c : cases) {
    // Declared before the two documents, so it is destroyed after both of them.
    RecordingSink sink;
    auto first = ParseText("<a><b>1</b><c k=\"v\">2</c></a>", sink);
    auto second = ParseText("<p><q>3</q><r>4</r></p>", sink);
    // Fetched before the change, because taking the top element leaves the second document without
    // one.
    XMLElement *other = second->GetTopElement();
    c.change(first->GetTopElement(), other, *second);
    EXPECT_EQ(ChildNames(first->GetTopElement()), c.children) << c.name;
    // The first tree goes while the second still lives, so nothing in the second may depend on the
    // first.
    first.reset();
    // Null when the top was adopted: other was then freed with the first tree and must not be
    // read. In the remaining cases r still hangs in the second tree, also after its children were
    // inherited.
    if (second->GetTopElement()) {
      EXPECT_EQ(Text(other->FindChild("r")), "4") << c.name;
    }
    EXPECT_TRUE(sink.alerts.empty()) << c.name;
  }
}

namespace {

// A memory stream that counts the bytes it hands out.
class CountingStream : public KVG::DataStream {
public:
  // The text is copied, but the count is a reference to the caller's variable, so it can still be
  // read after Close has deleted the stream.
  CountingStream(const std::string &text, S32 &delivered) : mText(text), mDelivered(delivered) {}
  // Returns the new position, or -1 for an unknown origin or a position before the start, leaving
  // the old position in place. Positions past the end are accepted.
  S32 Seek(S32 offset, S32 origin) override
  {
    S32 base = origin == Start ? 0 : origin == Current ? mPosition : static_cast<S32>(mText.size());
    if (origin < Start || origin > End || base + offset < 0)
      return -1;
    mPosition = base + offset;
    return mPosition;
  }
  S32 Read(void *buffer, S32 unitSize, S32 unitCount) override
  {
    // Nothing is left when the position stands at or past the end; the test also keeps the
    // difference from becoming negative.
    S32 left = mPosition < static_cast<S32>(mText.size()) ? static_cast<S32>(mText.size()) - mPosition : 0;
    S32 n = std::min(left, unitSize * unitCount);
    std::memcpy(buffer, mText.data() + mPosition, static_cast<size_t>(n));
    mPosition += n;
    mDelivered += n;
    // The result is in whole units, while the position and the count advance by bytes. With units
    // of 2 and 3 bytes left, one unit is returned and all 3 bytes are counted.
    return n / unitSize;
  }
  // The stream deletes itself, so it must be made with new and not be used after Close.
  void Close() override { delete this; }

private:
  std::string mText;
  S32 &mDelivered;
  S32 mPosition = 0;
};

} // namespace

TEST(XMLReader, TheTextIsReadOnce)
{
  // Begins with the UTF-8 mark, so the bytes read to recognise the encoding are part of the count
  // too.
  std::string text = "\xEF\xBB\xBF<a>";
  S32 children = 0;
  // Grows the text to at least 100000 bytes, and children ends up as the number of elements added.
  for (; text.size() < 100000; children++)
    text += "<b x=\"1\">some text</b>\n";
  text += "</a>";
  // Going back to the start and reading again would push this above the size of the text.
  S32 delivered = 0;
  KVG::DataStream *stream = new CountingStream(text, delivered);
  RecordingSink sink;
  XMLDocument doc;
  doc.Load("once.xml", stream, &sink);
  // Load leaves the stream open, so the caller closes it.
  stream->Close();
  EXPECT_TRUE(sink.alerts.empty());
  EXPECT_EQ(doc.GetTopElement()->GetChildCount(), children);
  // The first three bytes tell the encoding; the rest is read once.
  EXPECT_EQ(delivered, static_cast<S32>(text.size()));
}

TEST(XMLReader, ElementsRecordTheLineTheyBeginOn)
{
  RecordingSink sink;
  auto doc = ParseText("<a>\n<b/>\r\n\r<c/>\r</a>", sink);
  XMLElement *a = doc->GetTopElement();
  EXPECT_EQ(a->GetLine(), 0);
  EXPECT_EQ(a->FindChild("b")->GetLine(), 1);
  // CR LF counts once, a lone CR once.
  EXPECT_EQ(a->FindChild("c")->GetLine(), 3);
}

// Texts between tags are read in runs for byte text and one character at a
// time for 16-bit text: both must give the same texts, lines and reports.
namespace {

// Parses one text as bytes and as 16-bit characters, then compares the reports and both trees
// element by element. The text must be plain ASCII, as Wide only adds zero high bytes.
void ExpectReadAlike(const std::string &text)
{
  RecordingSink byteSink, wideSink;
  auto byteDoc = ParseText(text, byteSink);
  auto wideDoc = ParseText(Bytes({0xFF, 0xFE}) + Wide(text), wideSink);
  EXPECT_EQ(byteSink.alerts, wideSink.alerts) << text;
  // Two stacks walked in step instead of recursion. Children are pushed in the same order on both,
  // so the elements popped together hold the same place in their trees.
  std::vector<const XMLElement *> bytePending{byteDoc->GetTopElement()}, widePending{wideDoc->GetTopElement()};
  while (!bytePending.empty() && !widePending.empty()) {
    const XMLElement *b = bytePending.back(), *w = widePending.back();
    bytePending.pop_back();
    widePending.pop_back();
    ASSERT_EQ(b->GetName(), w->GetName()) << text;
    EXPECT_EQ(b->GetValueRef(), w->GetValueRef()) << text << " in " << b->GetName().CStr();
    EXPECT_EQ(b->GetLine(), w->GetLine()) << text << " in " << b->GetName().CStr();
    // Fatal, because the loop below uses the first tree's count to index the children of both.
    ASSERT_EQ(b->GetChildCount(), w->GetChildCount()) << text;
    for (S32 i = 0; i < b->GetChildCount(); i++) {
      bytePending.push_back(b->GetChildAt(i));
      widePending.push_back(w->GetChildAt(i));
    }
  }
}

} // namespace

TEST(XMLReader, ByteAndSixteenBitTextsReadAlike)
{
  // Covers line ends in content, around tags and inside values, and texts that stop early, where
  // the reports of both forms must agree as well.
  const char *texts[] = {
      "<a>one\r\ntwo\rthree\n<b/>four\r</a>",
      "<a>\r<b>\n\n</b>\r\n\r\n<c x=\"1\"/>tail</a>",
      "<a>text to the end\r\n",
      "<a>ends in cr\r",
      "<a><b>x</b>y<c/>z\n</a>\n",
      "<a>no\n<b>close</c></a>",
      "<a v=\"x\r\ny\" w_2:q=\"\"\n>t</a>",
      "<abc",
      "<a v=\"open",
  };
  for (const char *text : texts)
    ExpectReadAlike(text);
  RecordingSink sink;
  auto doc = ParseText("<a>one\r\ntwo\rthree\n<b/>four\r</a>", sink);
  // Line ends are counted but not changed: every CR and LF stays in the text.
  EXPECT_EQ(Text(doc->GetTopElement()), "one\r\ntwo\rthree\nfour\r");
  // CR LF, the lone CR and the LF before b make three lines.
  EXPECT_EQ(doc->GetTopElement()->FindChild("b")->GetLine(), 3);
}

// Byte text is scanned a word at a time: line ends, control bytes and stop
// bytes at every place in a word, in texts and quoted values, and texts cut
// off at every length.
TEST(XMLReader, LongByteRunsReadAsSixteenBitText)
{
  // Line ends alone and in mixed order, since CR LF is one line but LF CR is two, along with a tab
  // and a control byte that do not end a line.
  const char *marks[] = {"\n", "\r", "\r\n", "\n\r", "\t", "\x01", "\r\r\n\n"};
  const std::string filler = "abcdefghijklmnopqrstuvwxyz";
  for (const char *mark : marks) {
    // Offsets 0 to 19 move the mark through more than two spans of eight bytes.
    for (size_t at = 0; at < 20; at++) {
      // For offset 3 and a line feed the run is "abc", the line feed and then "defghijkl".
      const std::string run = filler.substr(0, at) + mark + filler.substr(at, 9);
      ExpectReadAlike("<a v=\"" + run + "\" w=\"" + run + run + "\">" + run + "<b>" + run + "</b>" + run + "</a>");
      // Cut after the first byte of the mark, so the text of b ends right on it. For CR LF that
      // leaves a lone CR directly before the end tag.
      ExpectReadAlike("<a>" + run + "<b>" + run.substr(0, at + 1) + "</b>" + run + run + "</a>\n");
    }
  }
  // The element is not closed at any length, so each cut also compares the reports for unfinished
  // input.
  const std::string open = "<a x=\"" + filler + "\r\n" + filler + "\">" + filler + "\r" + filler + "\n" + filler + "\r";
  // From two bytes on: one byte alone reads as 16-bit text.
  for (size_t n = 2; n <= open.size(); n++)
    ExpectReadAlike(open.substr(0, n));
}

TEST(XMLReader, SyntaxErrorsAreReportedAndParsingGoesOn)
{
  // Each of the expected alerts below starts with the name of the text and a line break.
  const char *p = "test.xml\n";
  struct Case {
    const char *name;
    std::string text;
    std::vector<std::string> alerts; // the first ones reported
  } cases[] = {
      {"empty text",
       "",
       {"xml file start expecting <, line 0", "start tag expecting >, line 0", "missing end tag for <>"}},
      {"unquoted value",
       "<a x=1/>",
       {"quoted string expecting \", line 0", "unchecked quoted string", "start tag expecting >, line 0",
        "missing end tag for <a>"}},
      {"end tag mismatch", "<a></b>", {"end tag </b> does not match <a>"}},
      {"end tag differs in case", "<a></A>", {"end tag </A> does not match <a>"}},
      {"end tag longer", "<ab></abc>", {"end tag </abc> does not match <ab>"}},
      {"end tag shorter", "<abc></ab>", {"end tag </ab> does not match <abc>"}},
      {"end tag cut short by the end", "<abc></ab", {"end tag </ab> does not match <abc>"}},
      {"missing end tag", "<a><b>text</b>", {"missing end tag for <a>"}},
      {"error on line 3", "\n\r\n\r<a b/>", {"property expecting =, line 3"}},
      {"comment containing -", "<!-- a-b --><a/>",
       {"xml comment end expecting -, line 0", "xml comment end expecting >, line 0",
        "xml element begin expecting <, line 0"}},
      {"text ends in a start tag", "<a b=\"1\"", {"start tag expecting >, line 0", "missing end tag for <a>"}},
      {"text ends in a value", "<a b=\"1", {"unchecked quoted string", "start tag expecting >, line 0"}},
      {"text ends in a comment", "<!-- never", {"xml comment end expecting -, line 0"}},
      {"text ends in an end tag", "<a></a", {"tag ending expecting >, line 0"}},
      {"- is no name character", "<a-b/>", {"property expecting =, line 0"}},
      {"header not closed", "<?xml v=\"1\"", {"xml settings end expecting ?, line 0"}},
  };
  for (const Case &c : cases) {
    RecordingSink sink;
    auto doc = ParseText(c.text, sink);
    // Fatal, so that the loop does not index past the end. Further alerts after the listed ones
    // are allowed, since one mistake can cause more.
    ASSERT_GE(sink.alerts.size(), c.alerts.size()) << c.name;
    for (size_t i = 0; i < c.alerts.size(); i++)
      EXPECT_EQ(sink.alerts[i], p + c.alerts[i]) << c.name << " #" << i;
    // Even a broken or empty text leaves a top element in the document.
    EXPECT_NE(doc->GetTopElement(), nullptr) << c.name;
  }
}

TEST(XMLReader, UnknownEncodingIsAnErrorAndReadAsSixteenBit)
{
  RecordingSink sink;
  // 0xEF is the first byte of the UTF-8 mark, but "<" follows instead of the rest of it.
  auto doc = ParseText("\xEF<a/>", sink, "odd.xml");
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0], "Unknown XML encoding type encountered while decoding odd.xml.  Aborting process.");
  EXPECT_EQ(sink.fatal, 1);
  // Reading goes on after the error with bytes taken in pairs. The first character then has the
  // low byte 0xEF, not "<", so alerts follow.
  EXPECT_FALSE(sink.alerts.empty());
}

TEST(XMLReader, EveryCutOfADocumentParsesSafely)
{
  const std::string full = "<?xml version=\"1.0\"?>\n<root a=\"1\">\n <!-- c -->\n<b>t</b>\r\n<c x=\"y\"/>\n</root>";
  // Includes the empty text and the whole one. Only the last length closes root, so any shorter
  // cut must raise at least one alert.
  for (size_t n = 0; n <= full.size(); n++) {
    RecordingSink sink;
    auto doc = ParseText(full.substr(0, n), sink);
    if (n == full.size())
      EXPECT_TRUE(sink.alerts.empty());
    else
      EXPECT_FALSE(sink.alerts.empty()) << "cut at " << n;
  }
  // 16-bit text with an odd byte count: the last byte is ignored.
  std::string wide = Bytes({0xFF, 0xFE}) + Wide("<a>t</a>");
  // Odd lengths cut a character in half. Nothing is compared here; the parse just has to come back
  // for every length.
  for (size_t n = 0; n <= wide.size(); n++) {
    RecordingSink sink;
    ParseText(wide.substr(0, n), sink);
  }
}

TEST(XMLReader, DeepNestingIsReportedOnce)
{
  // One thousand start tags and no end tag: far past the limit, and with many elements left open.
  std::string text;
  for (int i = 0; i < 1000; i++)
    text += "<a>";
  RecordingSink sink;
  auto doc = ParseText(text, sink);
  // A single alert: the open elements do not each add a "missing end tag" once the limit has
  // stopped the parse.
  ASSERT_EQ(sink.alerts.size(), 1u);
  EXPECT_EQ(sink.alerts[0], "test.xml\nelements nested deeper than 256, line 0");
  int depth = 0;
  // Follows the first child down from the top. The count includes the top element itself, hence
  // one more than kMaxDepth.
  for (XMLElement *e = doc->GetTopElement(); e; e = e->GetChildAt(0))
    depth++;
  EXPECT_EQ(depth, KVG::XMLReader::kMaxDepth + 1);
}

TEST(XMLReader, LoadWithoutStreamFails)
{
  XMLDocument doc;
  RecordingSink sink;
  // With no stream to read, Load returns false and leaves the document without a top element,
  // unlike an empty text, which gives one.
  EXPECT_FALSE(doc.Load("none.xml", nullptr, &sink));
  EXPECT_EQ(doc.GetTopElement(), nullptr);
}

TEST(XMLReader, ReaderAndDecoderWithoutStreamReport)
{
  RecordingSink sink;
  KVG::XMLReader reader(nullptr, &sink, "gone.xml");
  KVG::XMLDecoder decoder(nullptr, &sink, "gone.xml");
  // Both constructors report to the sink and do not throw, in the order in which they were called.
  EXPECT_EQ(sink.errors, (std::vector<std::string>{"Unable to read StuffFile: gone.xml",
                                                   "Received NULL stufffile in XMLDecoder"}));
  // A reader without a stream can still be advanced; it stands past the end, so a loop that tests
  // for the end stops.
  reader.Advance(true);
  EXPECT_TRUE(reader.PastEnd());
}

// ---- strict entry points -----------------------------------------------------------

TEST(XMLStrictParse, BufferGivesTheDocument)
{
  std::string text = "<a><b>1</b></a>";
  // The size is passed along, so the text's length does not depend on a closing zero. The caller
  // owns the document that comes back.
  XMLDocument *doc = XMLDocument::ParseBuffer("mem.xml", text.data(), static_cast<S32>(text.size()));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Text(doc->GetTopElement()->FindByPath("b")), "1");
  // The parse's sink is gone: the elements report to no one.
  EXPECT_EQ(doc->GetTopElement()->GetOwner(), nullptr);
  // A failed lookup with no owner to report to must simply give nullptr.
  EXPECT_EQ(doc->GetTopElement()->FindByPathOrReport("missing"), nullptr);
  delete doc;
}

TEST(XMLStrictParse, MalformedTextThrowsTheFirstError)
{
  // Syntax errors carry the name of the text on a line of its own, while the encoding error names
  // it within the sentence. In the last case 0xFF begins the 16-bit mark, but 0xFE does not
  // follow, and the encoding error comes before any syntax error.
  struct Case {
    std::string text;
    const char *message;
  } cases[] = {
      {"<a></b>", "bad.xml\nend tag </b> does not match <a>"},
      {"<a>\n\n<b x></b></a>", "bad.xml\nproperty expecting =, line 2"},
      {"", "bad.xml\nxml file start expecting <, line 0"},
      {"\xFF<a/>", "Unknown XML encoding type encountered while decoding bad.xml.  Aborting process."},
  };
  for (const Case &c : cases) {
    try {
      // Frees the document if the parse unexpectedly succeeds; when it throws, the delete is not
      // reached.
      delete XMLDocument::ParseBuffer("bad.xml", c.text.data(), static_cast<S32>(c.text.size()));
      ADD_FAILURE() << "no exception for " << c.text;
    } catch (KVG::Exception *e) {
      EXPECT_STREQ(e->GetMessage().CStr(), c.message);
      EXPECT_EQ(e->GetCode(), XMLDocument::kCodeMalformed);
      EXPECT_STREQ(e->GetFunction().CStr(), "KVG::XMLDocument::ParseBuffer");
      // Only checked to be positive, so the test does not depend on where in the source the throw
      // stands.
      EXPECT_GT(e->GetLine(), 0);
      delete e;
    }
  }
}

TEST(XMLStrictParse, FileIsReadFromItsPath)
{
  // The directory is a string literal from the build, joined to the file name at compile time.
  XMLDocument *doc = XMLDocument::ParseFile(KV_TEST_DATA_DIR "/settings.xml");
  ASSERT_NE(doc, nullptr);
  EXPECT_STREQ(doc->GetTopElement()->GetName().CStr(), "application");
  delete doc;

  try {
    XMLDocument::ParseFile(KV_TEST_DATA_DIR "/missing.xml");
    FAIL() << "a missing file must throw";
  } catch (KVG::Exception *e) {
    // A file that cannot be opened has its own code, so callers can tell it apart from malformed
    // text.
    EXPECT_EQ(e->GetCode(), XMLDocument::kCodeFileNotOpened);
    EXPECT_EQ(std::string(e->GetMessage().CStr()), "Cannot open " KV_TEST_DATA_DIR "/missing.xml for reading.");
    delete e;
  }

  try {
    XMLDocument::ParseFile(KV_TEST_DATA_DIR "/malformed.xml");
    FAIL() << "a malformed file must throw";
  } catch (KVG::Exception *e) {
    // The path as given takes the place of the text's name in front of the message.
    EXPECT_EQ(std::string(e->GetMessage().CStr()),
              KV_TEST_DATA_DIR "/malformed.xml\nend tag </exceptionhandler> does not match <final>");
    // The record names the entry point that was called, so file and buffer failures can be told
    // apart.
    EXPECT_STREQ(e->GetFunction().CStr(), "KVG::XMLDocument::ParseFile");
    delete e;
  }
}
