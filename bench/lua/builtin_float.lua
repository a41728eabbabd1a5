-- One million calls of a cheap maths built-in, on floats.
local abs = math.abs
local start = os.clock()
local i, acc = 0.0, 0.0
while i < 1000000.0 do
  acc = acc + abs(i - 500000.0)
  i = i + 1.0
end
print(string.format("%.6f %.17g", os.clock() - start, acc))
