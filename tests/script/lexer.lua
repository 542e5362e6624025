-- Numerals, escapes, long strings, comments and the lexer's messages.
print(0x1F, 0x1f, 0xff, 0xFFFFFFFF, 0x10 + 1, 0x0)
print(1e2, 1.5e1, .5, 3., 2E-1, 007)
print("\65\066\0677", "\x414", "\xg", "\q", 'single "quoted"')
print(string.byte("\x41\x4", 2), string.len("\x41\x4"), string.len("\0\00\000"))
print("\a\b\f\n\r\t\v" == string.char(7, 8, 12, 10, 13, 9, 11))
print("one\
two")
print([[
first
  [[nested]] ok]])
--[[ a long
comment ]] print("after a long comment")
-- a line comment
print(1<<4, 256>>4)
print(loadstring("#!/usr/bin/shebang line\nreturn 5")())

local function check(src)
  local f, msg = loadstring(src, "=t")
  print(msg)
end
check("return 0x123456789")
check("return 0X1")
check('x = "abc')
check('x = "abc\ny"')
check('x = 1\n\ny = "abc')
check('x = "\\256"')
check("x = 1e")
check("x = 1..2")
check("x = \1")
check("x = " .. string.char(255))
check("local continue = 1")
check("return 1 < < 4")
check("x = [[ no end")
check("--[[ no end")
local function strip(src)
  local f, msg = loadstring(src, "=t")
  print((string.gsub(msg, " near .*$", "")))
end
strip('x = L"\\256"')
strip('x = L"abc')
function L(s) return "called " .. s end
print(L'x', L"x" == "x", type(L"x"), string.format("%Q", L"\x41\x263A\x10\65"))
print(string.format("%Q", L"\x1F600"), string.format("%Q", L"\xzz"), string.byte("\x4142", 2))

-- Hexadecimal numerals take at most eight digits; "0x" without one reads 0.
print(0x1F, 0x1f, 0xFFFFFFFF, 0xg)
check("out(0x123456789)")
check("out(0X1)")
-- \x takes at most two digits in narrow literals and four in wide ones; a
-- \x without a digit is an x.
print("\x41\x4" == "A\4", "\xg" == "xg", "\65\066")
print(string.format("%Q", L"\x263A\x41z"), string.format("%Q", L"\xg"), string.format("%Q", L"a\tb"))
check('out(L"\\256")')
-- L before a narrow literal is an ordinary name.
do
  local L = print
  L'x'
end
-- `<<' between operands is the shift operator.
do
  local a = 1
  print(a<<2)
end
-- A long string drops the line end right after its opening brackets.
print([[
ab
cd]])
-- Only the UTF-16LE mark makes a source wide: the big-endian mark and the
-- UTF-8 mark are ordinary bytes, unmarked UTF-16 is read byte by byte, and
-- an odd byte left at the end of a wide source is no character.
local function wide(text) return (string.gsub(text, "(.)", "%1\0")) end
local function shown(msg) return (string.gsub(msg, "[\128-\255]", function(c) return "\\" .. string.byte(c) end)) end
local bigEndian, msg = loadstring("\254\255print(1)", "=t")
print(bigEndian, shown(msg))
print(loadstring("\239\187\191print(1)", "=t") == nil)
check(wide("print(1)"))
loadstring("\255\254" .. wide("print(3)") .. "x")()
check("\255\254" .. wide("print(1) ") .. "\58\38")
