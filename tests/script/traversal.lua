-- next and pairs: the order of keys, next from any key, next while fields
-- are cleared and after the table has grown.
local function keys(t)
  local out = {}
  for k, v in pairs(t) do table.insert(out, tostring(k) .. "=" .. tostring(v)) end
  return table.concat(out, " ")
end

local t = {}
for i = 1, 20 do t["k" .. i] = i end
t[1], t[2], t[3], t[10], t[-1], t[0.5], t[true] = "a", "b", "c", "j", "m", "h", "yes"
print(keys(t))

-- next from every key, in any order, gives the same successor.
local order = {}
local k = next(t)
while k ~= nil do
  table.insert(order, k)
  k = next(t, k)
end
for i = table.getn(order), 1, -1 do
  local after = next(t, order[i])
  print(tostring(order[i]), tostring(after))
end

-- Clearing the field just visited goes on with the rest.
local cleared = 0
for k in pairs(t) do
  t[k] = nil
  cleared = cleared + 1
end
print(cleared, next(t))

-- A key kept across growth: next goes on from where the key now lies.
local g = {a = 1, b = 2, c = 3}
local first = next(g)
for i = 1, 100 do g["n" .. i] = i end
local rest = 0
local key = first
while true do
  key = next(g, key)
  if key == nil then break end
  rest = rest + 1
end
print(first, rest)

-- Zero keys, and keys that are not there.
local z = {[0] = "zero", x = 1}
print(next(z, -0) == next(z, 0))
print(pcall(next, z, "missing"))
print(pcall(next, {}, 1))
local dead = {p = 1, q = 2}
local dk = next(dead)
dead[dk] = nil
print(next(dead, dk) ~= dk)
