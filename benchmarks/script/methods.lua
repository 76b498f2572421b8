local Counter = {}
function Counter:step(v)
  return v + 1
end
local x = 0
for i = 1, 1000000 do
  x = Counter:step(x)
end
print(x)
