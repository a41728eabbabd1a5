-- One million array writes, then one million reads.
local start = os.clock()
local a = {}
local i = 0
while i < 1000000 do
  a[i] = i
  i = i + 1
end
local sum = 0
i = 0
while i < 1000000 do
  sum = sum + a[i]
  i = i + 1
end
print(string.format("%.6f %d", os.clock() - start, sum))
