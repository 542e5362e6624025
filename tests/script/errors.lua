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
