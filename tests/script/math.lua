--! math
-- The math library (opened with --math) and the global __pow it installs.
print(math.pow(2, 10), 2 ^ 10, "2" ^ "10", "2" ^ 3, L"3" ^ 2, __pow == math.pow, type(__pow))
print(math.abs(-3), math.floor(3.7), math.ceil(3.2), math.floor(-3.5), math.ceil(-3.5))
print(math.mod(7, 3), math.mod(-7, 3), math.mod(7.5, 2), math.sqrt(16), math.sqrt(2))
print(math.min(3, 1, 2), math.max(3, 1, 2), math.min(5), math.max(-1, -5))
print(math.frexp(8))
print(math.ldexp(0.5, 4), math.deg(math.pi), math.rad(180) == math.pi, math.pi)
print(math.sin(0), math.cos(0), math.tan(0), math.exp(0), math.log(1), math.log10(1000))
print(math.asin(1) * 2, math.acos(1), math.atan(0), math.atan2(1, 1) * 4 == math.pi)
math.randomseed(1)
print(math.floor(math.random() * 32767 + 0.5), math.floor(math.random() * 32767 + 0.5))
math.randomseed(7)
local first = {}
for i = 1, 5 do first[i] = math.random(100) end
math.randomseed(7)
local same = true
for i = 1, 5 do if math.random(100) ~= first[i] then same = false end end
local inrange = true
for i = 1, 1000 do
  local r = math.random(3, 6)
  if r < 3 or r > 6 or r ~= math.floor(r) then inrange = false end
  r = math.random()
  if r < 0 or r >= 1 then inrange = false end
end
print(same, inrange, math.random(1), math.random(5, 5))
print(pcall(math.random, 0))
print(pcall(math.random, 3, 2))
print(pcall(math.random, 1, 2, 3))
print(pcall(math.floor, "x"))
