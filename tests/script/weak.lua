-- Weak tables: weak keys, weak values, both; strings are never cleared.
local weakk = setmetatable({}, {__mode = "k"})
local weakv = setmetatable({}, {__mode = "v"})
local weakkv = setmetatable({}, {__mode = "kv"})
local strong = {}

local function fill()
  local k1, k2 = {}, {}
  weakk[k1] = "one"
  weakk[k2] = "two"
  strong[1] = k1
  weakv[1] = {}
  weakv[2] = strong
  weakv[3] = "str"
  weakv[4] = 5
  weakk["narrow" .. 1] = "narrow key stays"
  weakkv[{}] = 1
  weakkv[2] = {}
  weakkv[3] = strong
end
fill()
collectgarbage()

local function count(t)
  local n = 0
  for k, v in pairs(t) do n = n + 1 end
  return n
end
print(count(weakk), weakk[strong[1]], weakk.narrow1)
print(weakv[1], weakv[2] == strong, weakv[3], weakv[4], count(weakv))
print(count(weakkv), weakkv[3] == strong)
strong[1] = nil
collectgarbage()
print(count(weakk))
local count1, threshold = gcinfo()
print(type(count1), type(threshold))
