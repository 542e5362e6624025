-- string.dump and loading precompiled chunks, good and bad.
local function adder(a, b) return a + b, L"w\x263A", "n" end
local dumped = string.dump(adder)
print(string.sub(dumped, 1, 4) == "\27Lua", string.byte(dumped, 5), string.byte(dumped, 6), string.byte(dumped, 7))
local f = loadstring(dumped)
local sum, w, n = f(2, 3)
print(sum, string.format("%Q", w), n, string.dump(f) == dumped)
print(pcall(string.dump, print))

local function with(d, i, b) return string.sub(d, 1, i - 1) .. string.char(b) .. string.sub(d, i + 1) end
print(loadstring(string.sub(dumped, 1, 30)))
print(loadstring(string.sub(dumped, 1, 10), "=cut"))
print(loadstring(with(dumped, 5, 0x51)))
print(loadstring(with(dumped, 5, 0x40)))
print(loadstring(with(dumped, 4, 98)))
print(loadstring(with(dumped, 6, 0)))
print(loadstring(with(dumped, 7, 8), "@file.luac"))
print(loadstring(with(dumped, 14, 4)))
print(loadstring("\27"))
