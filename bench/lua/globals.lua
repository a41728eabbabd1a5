-- Two million updates of two global variables.
local start = os.clock()
frame = 0
total = 0
local i = 0
while i < 2000000 do
  frame = frame + 1
  total = total + frame % 7
  i = i + 1
end
print(string.format("%.6f %.17g", os.clock() - start, total))
