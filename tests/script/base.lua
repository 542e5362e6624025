-- Base library: types, conversions, raw access, loading, require, proxies.
print(_VERSION, _G == getfenv(0), _G._G == _G, type(_LOADED), getmetatable("") == string)
print(type(nil), type(true), type(1), type("s"), type({}), type(print), type(coroutine.create(print == nil and print or function() end)), type(newproxy()))
print(tonumber("10"), tonumber("  12  "), tonumber("1e1"), tonumber("abc"), tonumber("0x10"), tonumber(nil), tonumber(5))
print(tonumber("ff", 16), tonumber("777", 8), tonumber("zz", 36), tonumber("8", 8), tonumber("1010", 2), tonumber(" 10 ", 2), tonumber("-1", 16))
print(pcall(tonumber, "10", 99))
print(pcall(tonumber))
print(tostring(nil), tostring(true), tostring(12.5), tostring("s"), tostring(1e100), tostring(-0.5))
print(string.sub(tostring({}), 1, 7), string.sub(tostring(print), 1, 10), string.sub(tostring(newproxy()), 1, 10))
print(tostring(setmetatable({}, {__tostring = function() return "custom" end})))
local mt = {__index = function() return "meta" end, __newindex = function() end, __eq = function() return true end}
local p, q = setmetatable({}, mt), setmetatable({}, mt)
rawset(p, "k", 1)
p.ignored = 2
print(p.k, p.other, rawget(p, "other"), rawget(p, "ignored"), p == q, rawequal(p, q), rawequal(p, p))
print(unpack({1, nil, 3}))
print(loadstring("return 2 * 21")(), loadstring("x = = 1", "=chunk"))
print(pcall(loadstring("error('boom')")))
print(pcall(loadstring("x = 1\nerror('second line')")))

print(type(loadfile("lib/module.lua")), loadfile("lib/module.lua")())
print(dofile("lib/module.lua"))
print(loadfile("lib/missing.lua"))
print(pcall(dofile, "lib/missing.lua"))
loads = 0
LUA_PATH = "lib/?.lua"
print(require("module"), require("module"), loads, seen_name, _REQUIREDNAME)
print(pcall(require, "nonexistent"))
print(pcall(require, "broken"))

local p1 = newproxy(true)
getmetatable(p1).tag = "p1"
local p2 = newproxy(p1)
print(type(p1), getmetatable(p2).tag, getmetatable(newproxy(false)) ~= getmetatable(p1))
print(pcall(newproxy, {}))
print(loadstring("\255\254" .. (string.gsub("return 7, L\"w\"", "(.)", "%1\0")))())

-- print checks each result before writing anything of it, separator included.
print(pcall(print, 1, setmetatable({}, {__tostring = function() return {} end})))

-- Files are found by their virtual names: any case, either separator, and
-- "::" before a plain path.
print(type(loadfile("LIB\\Module.LUA")), dofile("::lib/module.lua"))
print(loadfile("::lib/missing.lua"))
