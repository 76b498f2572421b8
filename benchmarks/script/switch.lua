local name = {[0] = "apple", "pear", "plum", "fig"}
local hits = 0
for i = 0, 999999 do
  local s = name[i & 3]
  if s == "apple" then
    hits = hits + 1
  elseif s == "pear" or s == "plum" then
    hits = hits + 2
  else
    hits = hits + 3
  end
end
print(hits)
