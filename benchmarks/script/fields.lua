local obj = {}
for i = 0, 999 do
  obj[i] = {count = 0}
end
for pass = 0, 999 do
  for i = 0, 999 do
    local o = obj[i]
    o.count = o.count + pass
  end
end
print(obj[999].count)
