-- One million reads, additions and writes back of a table's field: o.x = o.x + 1.
local start = os.clock()
local o = {x = 0}
local i = 0
while i < 1000000 do
  o.x = o.x + 1
  i = i + 1
end
print(string.format("%.6f %d", os.clock() - start, o.x))
