local parts = {}
for i = 0, 199999 do
  parts[#parts + 1] = i
  parts[#parts + 1] = ","
end
local s = table.concat(parts)
print(#s)
