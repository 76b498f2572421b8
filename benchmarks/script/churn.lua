local last
for i = 1, 1000000 do
  local o = {}
  last = o
end
print("done")
