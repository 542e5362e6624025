-- pcall, xpcall, error levels and values, assert and the run-time messages.
local function lvl1() error("at level 1") end
local function lvl2() error("at level 2", 2) end
local function caller() lvl2() end
print(pcall(lvl1))
print(pcall(caller))
print(pcall(error, "plain", 0))
print(pcall(error, "no position"))
local ok, e = pcall(error, {code = 1})
print(ok, type(e), e.code)
print(pcall(function() error(42) end))
print(pcall(function() error("zero", 0) end))
print(pcall(function() return 1, 2, 3 end))
print(pcall(pcall, error, "x"))

print(xpcall(function() error("oops") end, function(m) return "handled: " .. m end))
print(xpcall(function() return "fine", 2 end, print))
print(xpcall(function() return nil end, print))

print(pcall(assert, false))
print(pcall(assert, nil, "custom"))
print(assert(1, "unused"), select == nil)

print(pcall(function() undefinedfn() end))
print(pcall(function() local t = {} t.x.y = 1 end))
print(pcall(function() local t = {} t:nomethod() end))
print(pcall(function() local z return "a" .. z end))
print(pcall(function() return undefinedvar + 1 end))
print(pcall(function() return string.rep() end))
print(pcall(function() return ("x"):rep({}) end))
print(pcall(function() return setmetatable(1, {}) end))
print(pcall(function() return setmetatable({}, 1) end))

local calls = 0
local guarded = setmetatable({}, {__index = function(t, k) error("no field " .. k, 2) end})
print(pcall(function() return guarded.missing end))

-- More run-time messages: a numeric for's step, a nil key, a metatable whose
-- __index is the table itself, and a recursion that runs the stack out.
print(pcall(function() for i = 1, 2, {} do end end))
print(pcall(function() local t = {} t[nil] = 1 end))
print(pcall(function() local t = {f = string.rep} return t:f(2) end))
print(pcall(function() local a = nil; return a.b end))
print(pcall(function() local t = setmetatable({}, {}) setmetatable(t, {__index = t}) return t.x end))
print(pcall(function()
  local function r(n) if n == 0 then return 0 end return 1 + r(n - 1) end
  return r(5000)
end))
-- A function calling itself in a tail call compiles like any other.
do
  local function f() return f() end
end

-- Chunk names in messages: "=name" as it is, "@file" with its start cut to
-- fit, source text as [string "..."] cut at its first line end or at its
-- length limit; run-time messages allow 60 characters, syntax errors 80.
local function named(src, name)
  local f, msg = loadstring(src, name)
  if f then
    local ok
    ok, msg = pcall(f)
  end
  print(msg)
end
local path = "@" .. string.rep("d", 30) .. "/" .. string.rep("f", 40) .. ".lua"
local longsrc = "x = y.z" .. string.rep(" ", 70)
named("x = y.z", "=game")
named("x = y.z", "@main.lua")
named("x = y.z", path)
named("x = y.z", string.sub(path, 1, 53))
named("x = 1 +", path)
named("x = y.z", "x = y.z")
named("\nx = y.z", "\nx = y.z")
named("x = 1\ny = y.z", "x = 1\ny = y.z")
named(longsrc, longsrc)
named(longsrc .. " +", longsrc .. " +")
named("x = y.z", "=" .. string.rep("n", 70))
