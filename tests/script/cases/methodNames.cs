// Method calls from one site on objects named alike (one name the start of
// another, names of the longest kept length and longer), and parameters bound
// again to the text they held after holding a number.
function A::who(%this) { return "a:" @ %this @ ":" @ %this + 0; }
function B::who(%this) { return "b:" @ %this @ ":" @ %this + 0; }
new ScriptObject(Count) { class = "A"; };
new ScriptObject(Counter) { class = "B"; };
new ScriptObject(Counter2) { class = "A"; };
new ScriptObject(NineteenCharsName01) { class = "B"; };
new ScriptObject(NineteenCharsName0) { class = "A"; };
new ScriptObject(TwentyCharacterName1) { class = "B"; };
new ScriptObject(TwentyCharacterName2) { class = "A"; };
%names = "Count Counter Counter2 Count NineteenCharsName01 NineteenCharsName0 NineteenCharsName01 TwentyCharacterName1 TwentyCharacterName2 Counter";
%line = "";
for (%i = 0; %i < getWordCount(%names); %i++)
  %line = %line SPC getWord(%names, %i).who();
echo("alike:" @ %line);
%line = "";
for (%i = 0; %i < 3; %i++)
  %line = %line SPC Counter.who() SPC Count.who();
echo("literal:" @ %line);
function val(%p) { return %p @ "=" @ %p + 0; }
%five = 5;
echo("rebound: " @ val("7x") SPC val(%five) SPC val("7x") SPC val(%five * 2) SPC val("7x") SPC val(2.5) SPC val("7x") SPC val(""));
function two(%p, %q) { return %p @ "," @ %q @ "=" @ %p + %q; }
echo("pairs: " @ two(3, "4") SPC two("4", 3) SPC two("4", "4") SPC two(4, 4));
%long = "12 is the start of a text longer than sixteen";
echo("long: " @ val(%long) SPC val(3) SPC val(%long) SPC val(%long @ "!"));
