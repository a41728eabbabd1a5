-- Recursive Fibonacci of 27 through function calls.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local start = os.clock()
local result = fib(27)
print(string.format("%.6f %d", os.clock() - start, result))
