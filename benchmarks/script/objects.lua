local obj = {}
for i = 0, 9999 do
  obj[i] = {x = i, y = i * 2, name = "item" .. i, alive = 1}
end
local sum = 0
for pass = 0, 19 do
  for i = 0, 9999 do
    local o = obj[i]
    o.x = o.x + o.y * o.alive
    sum = sum + #o.name
  end
end
print(obj[9999].x .. " " .. sum)
