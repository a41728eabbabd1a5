-- Ten million iterations of arithmetic on locals.
local start = os.clock()
local i, acc = 0, 0
while i < 10000000 do
  acc = (acc + i * 3) % 7919
  i = i + 1
end
print(string.format("%.6f %d", os.clock() - start, acc))
