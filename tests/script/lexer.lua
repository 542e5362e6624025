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
