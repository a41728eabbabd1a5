-- One million array writes, then one million reads, with float indices and values.
local start = os.clock()
local a = {}
local i = 0.0
while i < 1000000.0 do
  a[i] = i
  i = i + 1.0
end
local sum = 0.0
i = 0.0
while i < 1000000.0 do
  sum = sum + a[i]
  i = i + 1.0
end
print(string.format("%.6f %.17g", os.clock() - start, sum))
