rem for and while loops with break and continue.
for %i = 0, %i < 5, %i++ do

  if %i == 1 then
    continue end
  if %i == 4 then
    break end
  echo("for " @ %i)
end
%n = 3
while %n > 0 begin

  echo("while " @ %n)
  %n--
end
%t = ""
for %a = 0, %a < 3, %a++ do
  for %b = 0, %b < 3, %b++ do

    if %b > %a then
      break end
    %t = %t @ %a @ %b @ " "
  end end
echo("nested: " @ %t)
%sum = 0
for %i = 1, %i <= 100, %i++ do
  %sum += %i end
echo("sum 1..100 = " @ %sum)
%k = 0
while true do

  %k++
  if %k >= 10 then
    break end
end
echo("while true ended at " @ %k)
for %e = 0, %e < 0, %e++ do
  echo("never") end
break;
echo("after")
