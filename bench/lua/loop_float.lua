-- Ten million iterations of arithmetic on locals, on floats.
local start = os.clock()
local i, acc = 0.0, 0.0
while i < 10000000.0 do
  acc = (acc + i * 3.0) % 7919.0
  i = i + 1.0
end
print(string.format("%.6f %.17g", os.clock() - start, acc))
