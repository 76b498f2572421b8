rem Arithmetic, comparison and bit operators with their precedence.
echo("1 + 2 * 3 = " @ 1 + 2 * 3)
echo("(1 + 2) * 3 = " @ (1 + 2) * 3)
echo("8 - 3 - 2 = " @ 8 - 3 - 2)
echo("2 * 3 % 4 = " @ 2 * 3 % 4)
echo("7 / 2 = " @ 7 / 2)
echo("-2 * -3 = " @ -2 * -3)
echo("1 < 2 == 1: " @ (1 < 2 == 1))
echo("3 >= 3, 3 > 3, 2 <= 1, 2 != 2: " @ (3 >= 3) SPC (3 > 3) SPC (2 <= 1) SPC (2 != 2))
echo("6 & 3 | 8 ^ 1 = " @ (6 & 3 | 8 ^ 1))
echo("1 << 4 >> 2 = " @ (1 << 4 >> 2))
echo("~0 = " @ ~0 SPC "!0 = " @ !0 SPC "!5 = " @ !5 SPC "!\"\" = " @ !"")
echo("1 + 2 < 4 ? yes : no = " @ (1 + 2 < 4 ? "yes" : "no"))
echo("0.1 + 0.2 = " @ 0.1 + 0.2)
echo("1e3 + 0.5 = " @ 1e3 + 0.5)
%a = 10
%a += 5
%a -= 3
%a *= 2
%a /= 4
echo("assign ops: " @ %a)
%b = 13
%b %= 5
%b <<= 3
%b |= 1
%b &= 13
%b ^= 4
%b >>= 1
echo("integer assign ops: " @ %b)
%c = 1
%c++
%c++
%c--
echo("increments: " @ %c)
%d = %c = 4
echo("chained assignment: " @ %c SPC %d)
$g[1, 2] = "cell"
echo("array: " @ $g[1, 2] @ " " @ $g1_2)
echo("numeric strings: " @ "3" + "4" SPC "2.5x" * 2 SPC "abc" + 1)
echo("large: " @ 2147483647 + 1 SPC 16777217 * 1)
