-- One million string concatenations: 10000 strings of 100 appends each.
local start = os.clock()
local s = ""
local o = 0
while o < 10000 do
  s = ""
  local j = 0
  while j < 100 do
    s = s .. "x"
    j = j + 1
  end
  o = o + 1
end
print(string.format("%.6f %d", os.clock() - start, #s))
