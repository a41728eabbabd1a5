-- One million calls of a cheap maths built-in.
local abs = math.abs
local start = os.clock()
local i, acc = 0, 0
while i < 1000000 do
  acc = acc + abs(i - 500000)
  i = i + 1
end
print(string.format("%.6f %d", os.clock() - start, acc))
