-- Recursive Fibonacci of 27 through function calls, on floats.
local function fib(n)
  if n < 2.0 then return n end
  return fib(n - 1.0) + fib(n - 2.0)
end
local start = os.clock()
local result = fib(27.0)
print(string.format("%.6f %.17g", os.clock() - start, result))
