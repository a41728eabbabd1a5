-- 100,000 HUD strings built from six parts, three of them numbers turned to text.
local start = os.clock()
local s = ""
for i = 0, 99999 do
  s = "Score: " .. tostring(i) .. " Lives: " .. tostring(3) .. " Time: " .. tostring(i % 60)
end
print(string.format("%.6f %d", os.clock() - start, #s))
