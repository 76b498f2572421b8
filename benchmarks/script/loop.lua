local sum = 0
for i = 0, 9999999 do
  sum = (sum + i) & 65535
end
print(sum)
