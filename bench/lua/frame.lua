-- The frame benchmark's step events as Lua tables: 10,000 instances, each step a = a + 1;
-- b = a * 2; c = c + b, for 200 frames. Prints the seconds per frame.
local things = {}
for i = 1, 10000 do things[i] = {a = 0, b = 0, c = 0} end
local frames = 200
local start = os.clock()
for f = 1, frames do
  for i = 1, #things do
    local t = things[i]
    t.a = t.a + 1
    t.b = t.a * 2
    t.c = t.c + t.b
  end
end
print(string.format("%.9f %d", (os.clock() - start) / frames, things[1].c))
