-- Arithmetic, comparison, logic, concatenation and the priorities, with the
-- bit operators and `^' as exclusive-or.
print(1 + 2 * 3, (1 + 2) * 3, 7 / 2, -2 * -3, 10 - 4 - 3)
print(1 + 2 & 3, 6 & 3 * 2, 2 * 3 & 6, -1 & 0xFF, 1 & 3 | 4)
print(2 ^ 3, 5 ^ 5, 2 ^ 3 ^ 1, 1 + 2 ^ 3, 0xF0 ^ 0xFF)
print(0xFFFFFFFF & 0xF0, 1 << 31, 1 << 32, -1 >> 28, 2.9 | 0, -2.9 | 0)
print(1 << 33, 0x80000000 >> 31, 5 >> 1 << 1, 12 | 3 & 5)
print("10" + 5, "3" * "4", 10 / "2", -"2")
print(1 .. 2, "a" .. 1.5, 2 .. "", "x" .. "y" .. "z")
print(1 < 2, 2 <= 2, "a" < "b", "abc" < "abd", "Z" < "a", "" < "a")
print(1 == 1.0, "1" == 1, nil == false, {} == {}, 3 ~= 4)
print(nil and 1, false or "d", 1 and 2, nil or false, not nil, not 0)
print(1 < 2 == true, not 1 == nil, "a" .. "b" == "ab")
print(2 + 3 .. "", 1 .. 2 + 3)
local x, y = 7, 3
print(x & y, x | y, x ^ y, x << y, x >> 1, -x & 0xF)

print(pcall(function() return "5" & 1 end))
print(pcall(function() return {} + 1 end))
print(pcall(function() return "0x10" + 0 end))
print(pcall(function() return 1 < "2" end))
print(pcall(function() return {} < {} end))
print(pcall(function() local s = "2" return s ^ "3" end))
print(pcall(function() return "a" .. {} end))
print(pcall(function() return 1e300 * 1e300 > 0 end))

-- Narrow strings convert from decimal text only, blanks around it allowed:
-- no hexadecimal, no inf or nan.
print(" 12" + 1, " 1e2 " + 0, "-.5" + 0)
print(pcall(function() return "0x1F" + 0 end))
print(pcall(function() return "inf" + 0 end))
print(pcall(function() return "nan" + 0 end))
-- The bit operators cut to 32 bits; numbers past the range and nan give 0.
do
  local x = 77
  print(2 ^ 3, x ^ x, 1e300 | 0, -1e300 & 1, (0/0) | 0)
end
print(pcall(function() local s = "5" return 1 | s end))
print(1 + 2 & 3, 6 & 3 * 2, 2 * 3 & 6, -1 & 3, 1 | 2 & 3, 2 ^ 3 ^ 1, 1 << 2 + 1)
-- `^' on anything but two numbers calls the global __pow.
__pow = function(a, b) return a * 100 + b end
print("2" ^ "3", 2 ^ "3")
__pow = nil
-- Concatenation: a table takes part only through the left operand's __concat.
print("a" .. 1, 1 .. 2 .. "")
print(pcall(function() local t = {} return "a" .. t end))
do
  local cat = {__concat = function(a, b) return "cat" end}
  local t = setmetatable({}, cat)
  print(t .. "x", t .. 1)
  print(pcall(function() local t = setmetatable({}, cat) return "x" .. t end))
end
