// Text and unit functions as scripts use them; results in brackets so that
// empty ones show.
function show(%what, %result)
{
   echo(%what @ " = [" @ %result @ "]");
}

show("getWord a  b 1", getWord("a  b", 1));
show("getWord a  b 2", getWord("a  b", 2));
show("getWord a b 9", getWord("a b", 9));
show("getWord empty 0", getWord("", 0));
show("getWordCount a  b", getWordCount("a  b"));
show("getWordCount a b_", getWordCount("a b "));
show("getWordCount empty", getWordCount(""));
show("getWords a b c d 1 2", getWords("a b c d", 1, 2));
show("getWords a b c 1", getWords("a b c", 1));
show("getWords a b c 2 1", getWords("a b c", 2, 1));
show("setWord a 2 x", setWord("a", 2, "x"));
show("removeWord a b c 2", removeWord("a b c", 2));
show("removeWord a b 5", removeWord("a b", 5));
show("getField", getField("one two\tthree", 1));
show("getFieldCount", getFieldCount("one two\tthree"));
show("setField", setField("a\tb", 3, "d"));
show("getRecord", getRecord("r0\nr1 with words\nr2", 1));
show("getRecords", getRecords("r0\nr1\nr2", 1, 2));
show("removeRecord", removeRecord("r0\nr1\nr2", 0));
show("getRecordCount", getRecordCount("r0\nr1\n"));
show("firstWord", firstWord("first second third"));
show("restWords", restWords("first second third"));
show("firstWord tab", firstWord("first\tsecond"));

%rest = NextToken(",a,b", "token", ",");
show("NextToken rest", %rest);
show("NextToken token", $token);
function tokens(%text)
{
   %rest = NextToken(%text, "piece", ";");
   return %piece @ "|" @ %rest @ "|" @ $piece;
}
$piece = "global";
show("NextToken in a function", tokens("x;y;z"));

show("strpos", strpos("abcabc", "c", 3));
show("strpos negative", strpos("abcabc", "c", -1));
show("getSubStr", getSubStr("hello", 3, 10));
show("getSubStr past the end", getSubStr("hello", 9, 1));
show("getSubStr negative", getSubStr("hello", -1, 2));
show("strreplace", strreplace("aaa", "aa", "b"));
show("trim", trim("  \t padded \n "));
show("stripChars", stripChars("a-b_c", "-_"));
show("strupr", strupr("MixEd"));
show("strchr", strchr("path/to/file", "/"));
show("stripTrailingSpaces", stripTrailingSpaces("name __ "));
show("expandEscape", expandEscape("tab\there"));
show("strcmp", strcmp("a", "b") SPC strcmp("b", "a") SPC strcmp("a", "a"));
show("fileBase", fileBase("d/x.y.z"));
show("fileExt", fileExt("a.b/c"));
show("filePath", filePath("noslash.cs"));
show("strtok", strtok(" ", "x y z") @ strtok(" ") @ strtok(" ") @ "." @ strtok(" "));
