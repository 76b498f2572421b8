local list = {}
for i = 0, 999999 do
  list[#list + 1] = i * 3
end
print(#list .. " " .. list[#list])
