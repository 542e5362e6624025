-- Joining: the .. operator over strings and numbers, table.concat.

-- Numbers join as their text.
print("a" .. 1 .. "|" .. 2.5 .. "|" .. -3 .. "|" .. 1e15 .. "|" .. 0.1 .. "|" .. -0 .. "|" .. 9007199254740993 .. "|" .. 1/0 .. "|" .. -1/0)
print(1 .. 2, type(1 .. 2), string.len(1 .. 2))
print(5 .. "", type(5 .. ""), "" .. 5, type("" .. 5))

-- More numbers in one expression than the joiner keeps aside.
local n = 7
print(n .. n .. n .. n .. n .. n .. n .. n .. n .. n .. n .. n .. n .. n .. n .. n .. n .. n .. n .. n .. "|" .. n + 1)
print(1 .. 2 .. 3 .. 4 .. 5 .. 6 .. 7 .. 8 .. 9 .. 10 .. 11 .. 12 .. 13 .. 14 .. 15 .. 16 .. 17 .. 18 .. 19 .. 20)

-- Embedded zeros stay.
local z = "x\0y" .. 3 .. "\0"
print(string.len(z), string.byte(z, 2), string.byte(z, 5))

-- Only the left operand's metamethod joins; a number left of a table is
-- named by the table in the error.
local mt = {__concat = function(a, b) return type(a) .. "+" .. type(b) .. ":" .. tostring(b) end}
local t = setmetatable({}, mt)
print(t .. 5)
print(t .. "x" .. 6)
print(pcall(function() return 5 .. t end))
print(pcall(function() return 1 .. 2 .. t end))
print(pcall(function() return 1 .. {} end))
print(pcall(function() return {} .. 1 end))
print(pcall(function() local x return 1 .. 2 .. x end))

-- table.concat.
print(table.concat({}))
print(table.concat({}, ","))
print(table.concat({1, "a", 2.5, -0, 1e100}, ", "))
print(table.concat({"a", "b", "c"}))
print(table.concat({"a", "b", "c"}, "--", 2))
print(table.concat({"a", "b", "c"}, "--", 2, 3))
print(table.concat({"a", "b", "c"}, "--", 3, 3))
print("[" .. table.concat({"a", "b", "c"}, "--", 3, 2) .. "]")
print(table.concat({[0] = "zero", "one", "two"}, " ", 0))
print(string.len(table.concat({"a\0b", "c"}, "\0")))
print(pcall(table.concat, {"a", nil, "c"}, ",", 1, 3))
print(pcall(table.concat, {"a", {}, "c"}))
print(pcall(table.concat, {"a", true}))
print(pcall(table.concat, "nope"))
print(pcall(table.concat, {"a"}, {}))

-- Many parts: more than any fixed buffer.
local parts = {}
for i = 1, 3000 do parts[i] = "item" .. i end
local all = table.concat(parts, ",")
print(string.len(all), string.sub(all, 1, 20), string.sub(all, -12))
local numbers = {}
for i = 1, 500 do numbers[i] = i / 4 end
local joined = table.concat(numbers, ";")
print(string.len(joined), string.sub(joined, 1, 24), string.sub(joined, -14))
-- The result is one interned string: equal texts are the same key.
local keys = {}
keys[table.concat({"k", 1, "x"})] = "found"
print(keys["k1x"], keys["k" .. 1 .. "x"])
