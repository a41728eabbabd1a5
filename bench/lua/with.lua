-- A controller visits 1,000 enemies 1,000 times: if hp > 0, hp -= damage (a global) and the
-- controller's total goes up.
local enemies = {}
for i = 1, 1000 do enemies[i] = {hp = 1000000000} end
local controller = {total = 0}
damage = 1
local start = os.clock()
for k = 1, 1000 do
  for i = 1, #enemies do
    local e = enemies[i]
    if e.hp > 0 then
      e.hp = e.hp - damage
      controller.total = controller.total + 1
    end
  end
end
print(string.format("%.6f %.17g", os.clock() - start, controller.total))
