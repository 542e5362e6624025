-- Metatable events on tables and userdata, and the per-type metatables of
-- the other value types.
local Vec = {}
Vec.__index = Vec
function Vec.new(x, y) return setmetatable({x = x, y = y}, Vec) end
Vec.__add = function(a, b) return Vec.new(a.x + b.x, a.y + b.y) end
Vec.__eq = function(a, b) return a.x == b.x and a.y == b.y end
Vec.__lt = function(a, b) return a.x < b.x end
Vec.__le = function(a, b) return a.x <= b.x end
Vec.__tostring = function(v) return "(" .. v.x .. "," .. v.y .. ")" end
Vec.__concat = function(a, b) return tostring(a) .. tostring(b) end
Vec.__unm = function(a) return Vec.new(-a.x, -a.y) end
Vec.__call = function(self, k) return self.x * k end
function Vec:len2() return self.x * self.x + self.y * self.y end
local a, b = Vec.new(1, 2), Vec.new(3, 4)
print(tostring(a + b), a == Vec.new(1, 2), a ~= b, a < b, a <= b, b < a, b >= a)
print(-a, a .. b, a .. "!", a(10), a:len2(), a.len2 == Vec.len2)

local calls = 0
local proxy = setmetatable({}, {
  __index = function(t, k) calls = calls + 1 return k .. "!" end,
  __newindex = function(t, k, v) rawset(t, k, v * 2) end,
})
print(proxy.a, proxy[1], calls)
proxy.x = 5
print(proxy.x, rawget(proxy, "x"), rawget(proxy, "a"))

local base = {greet = function() return "hello" end}
local mid = setmetatable({}, {__index = base})
local top = setmetatable({}, {__index = mid})
print(top.greet(), top.missing)

local locked = setmetatable({}, {__metatable = "locked"})
print(getmetatable(locked), pcall(setmetatable, locked, {}))
print(getmetatable({}) ~= nil, getmetatable({}) == getmetatable({}))
print(getmetatable(setmetatable({}, nil)) ~= getmetatable({}), getmetatable(nil))

-- Every table without its own metatable shares one; an event there reaches them all.
getmetatable({}).__index = function(t, k) return "shared " .. k end
local plain = {}
print(plain.anything)
getmetatable({}).__index = nil
print(plain.anything)

print(("abc"):upper(), ("x"):rep(3), ("abc").len == string.len, (5).x)
getmetatable(5).double = function(n) return n * 2 end
print((5):double(), (2.5):double())
local yes, no = true, false
yes[1] = 2
print(no[1], yes[1], type(getmetatable(print)))

local u = newproxy(true)
getmetatable(u).foo = 1
print(u.foo, u.bar, type(u))
print(pcall(function() u.foo = 2 end))

local t = setmetatable({}, {__add = function(x, y) return "added" end})
print(t + 1, pcall(function() return 1 + t end))
print(pcall(function() return "v=" .. a end))
print(pcall(function() return true < false end))
print(pcall(function() local n = 5; n() end))
print(pcall(function() local n; return n.field end))

local finalised = 0
local function make()
  local p = newproxy(true)
  getmetatable(p).__gc = function() finalised = finalised + 1 end
end
make()
collectgarbage()
print(finalised)

-- Booleans share one per-type metatable, which indexing stores into; numbers
-- have their own.
do
  (true)[1] = 2
  print((false)[1], (1)[1])
end
-- Arithmetic events come from the left operand only.
do
  local add = {__add = function(a, b) return 7 end}
  local t = setmetatable({}, add)
  print(t + 1, pcall(function() local t = setmetatable({}, add) return 1 + t end))
end
do
  local t = setmetatable({}, {__index = function(t, k) return k .. "?" end})
  local a = setmetatable({}, {})
  print(t.a, undefinedglobal, a.x)
end
