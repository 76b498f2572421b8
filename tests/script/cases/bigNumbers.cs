// Whole numbers past 10^6 made by arithmetic. Where the arithmetic stores
// into a local, a global or an array element, the variable keeps the
// number exactly (past 2^24 too), but its text is "%g" of the 32-bit
// value: a field (fields hold text), a call argument, an append, a return
// and a copy to another variable carry "1e+06". Each row: the maker, the
// number made, the reader, the text read and the value read less the number.
// The number comes in a global: an argument would come as its text.
function madeByReturn() { %x = $big::v - 1; return %x + 1; }
function less(%p, %v) { return %p - %v; }

function row(%maker, %i)
{
   // The numbers as literals: a text parsed back would round first.
   switch (%i)
   {
      case 0: %v = 999999;
      case 1: %v = 1000000;
      case 2: %v = 1000001;
      case 3: %v = 1000002;
      case 4: %v = 16777217;
   }
   %o = new ScriptObject();
   switch$ (%maker)
   {
      case "+":
         %x = %v - 1;
         %x = %x + 1;
         $big::g = %v - 1;
         $big::g = $big::g + 1;
         %a[3] = %v - 1;
         %a[3] = %a[3] + 1;
         %o.f = %v - 1;
         %o.f = %o.f + 1;
      case "++":
         %x = %v - 1;
         %x++;
         $big::g = %v - 1;
         $big::g++;
         %a[3] = %v - 1;
         %a[3]++;
         %o.f = %v - 1;
         %o.f++;
      case "return":
         $big::v = %v;
         %x = madeByReturn();
         $big::g = madeByReturn();
         %a[3] = madeByReturn();
         %o.f = madeByReturn();
   }
   echo(%maker SPC %v SPC "local" SPC %x SPC %x - %v);
   echo(%maker SPC %v SPC "global" SPC $big::g SPC $big::g - %v);
   echo(%maker SPC %v SPC "element" SPC %a[3] SPC %a[3] - %v);
   echo(%maker SPC %v SPC "field" SPC %o.f SPC %o.f - %v);
   %o.delete();
   echo(%maker SPC %v SPC "argument" SPC less(%x, 0) SPC less(%x, 0) - %v);
   %t = %x @ "";
   echo(%maker SPC %v SPC "append" SPC %t SPC %t - %v);
   %y = %x;
   echo(%maker SPC %v SPC "copy" SPC %y SPC %y - %v);
}

%makers = "+ ++ return";
for (%m = 0; %m < getWordCount(%makers); %m++)
   for (%i = 0; %i < 5; %i++)
      row(getWord(%makers, %m), %i);
