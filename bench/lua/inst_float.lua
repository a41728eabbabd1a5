-- 100 steps of 10,000 instances kept as tables: x += hs; vy += 0.5; bounce below 480; y += vy.
local things = {}
local seed = 0
for i = 1, 10000 do
  things[i] = {x = 0, hs = 2, vy = 0, y = seed, score = 0}
  seed = (seed + 37) % 480
end
local start = os.clock()
for step = 1, 100 do
  for i = 1, 10000 do
    local t = things[i]
    t.x = t.x + t.hs
    t.vy = t.vy + 0.5
    if t.y > 480 then t.vy = -t.vy * 0.9 end
    t.y = t.y + t.vy
    t.score = t.score + 1
  end
end
local elapsed = os.clock() - start
local sum = 0
for i = 1, 10000 do sum = sum + things[i].y + things[i].score end
print(string.format("%.6f %.17g", elapsed, sum))
