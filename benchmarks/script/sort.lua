local a = {}
local seed = 12345
for i = 0, 9999 do
  seed = (seed * 75 + 74) % 65537
  a[i] = seed
end
for i = 1, 9999 do
  local v = a[i]
  local j = i - 1
  while j >= 0 and a[j] > v do
    a[j + 1] = a[j]
    j = j - 1
  end
  a[j + 1] = v
end
print(a[0] .. " " .. a[9999])
