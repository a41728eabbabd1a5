-- One million iterations of four geometry functions with three and four arguments.
-- LuaJIT's math.atan takes one argument: there math.atan2 is the two-argument form.
local sqrt, atan, pi = math.sqrt, math.atan2 or math.atan, math.pi
local function point_distance(x1, y1, x2, y2)
  local dx, dy = x2 - x1, y2 - y1
  return sqrt(dx * dx + dy * dy)
end
local function point_direction(x1, y1, x2, y2)
  local d = atan(-(y2 - y1), x2 - x1) * 180 / pi
  if d < 0 then d = d + 360 end
  return d
end
local function lerp(a, b, t) return (b - a) * t + a end
local function clamp(v, lo, hi)
  if v < lo then v = lo end
  if v > hi then v = hi end
  return v
end
local start = os.clock()
local acc = 0.0
for i = 0, 999999 do
  local x = i % 100
  acc = acc + point_distance(0, 0, x, 50) + point_direction(0, 0, x, 50) + clamp(lerp(x, 50, 0.25), 10, 40)
end
print(string.format("%.6f %.17g", os.clock() - start, acc))
