-- Wide strings: literals, escapes, conversions, keys, concatenation and the
-- wide forms of print, tostring, towstring and tonumber.
local function Q(v) return string.format("%Q", v) end
print(type(L"abc"), type("abc"), L"a" == "a", L"ab" == L"a" .. L"b", L"" == L"")
print(Q(L"A\n\x263A"), Q(L"\65\t\x41"), Q(L"quote\"back\\"), Q(L""))
print(Q(L"a" .. 1), Q(1 .. L"b"), Q(L"x" .. L"y" .. 2.5))
print(L"abc", "def", L"\x263A")
print(Q(towstring(12)), Q(towstring("A")), Q(towstring(string.char(233))), Q(towstring(nil)))
print(tostring(L"\x263A"), tostring(L"abc"), tostring(L"") == "")
print(tonumber(L"12 "), tonumber(L" 12"), tonumber(L"1e2"), tonumber(L"."), tonumber(L"0x10p2"))
print(tonumber(L"0x1.8p1"), tonumber(L"0x1F"), tonumber("0x1F"), tonumber(L"ff", 16), tonumber(L"-2.5"))
print(L"12 " + 1, L"0x10" * 2)
local t = {}
t[L"a"] = 1
t["a"] = 2
print(t[L"a"], t["a"], t[L"b"])
print(type(getmetatable(L"")), getmetatable(L"") == getmetatable(L"x"))
print(pcall(function() return "a" .. L"b" end))
print(pcall(function() return L"a" .. "b" end))
print(pcall(function() return L"a" < L"b" end))
print(pcall(function() local w = L"x"; w() end))
print(pcall(function() return string.len(L"abc") end))
print(pcall(function() return towstring(true) end))
print(pcall(function() return tonumber(L"ff", 37) end))
print(pcall(error, L"wide message", 0))
print(pcall(error, L"wide message"))
print(string.len(tostring(L"\x263A\x263B")), Q(L"\x10000"))
-- print hands wide arguments to the global towstring, whose result must be
-- wide or a number; both globals are looked up once per call.
local savedTowstring = towstring
towstring = function(w) return 42 end
print(L"x", "y")
towstring = function(w) return "narrow" end
print(pcall(print, L"x"))
towstring = savedTowstring
-- print writes UTF-8: a surrogate pair joins, an unpaired half is U+FFFD,
-- and U+FEFF is written like any other character.
print(L"\xD83D\xDE00", L"a\xD800b", L"\xDC00", L"\xFEFF")
-- Wide strings convert to numbers as tonumber reads them (hexadecimal and
-- binary exponents too), but a leading blank is no number.
print(pcall(function() return L" 12" + 1 end))
print(L"1e2" + 0, L"." + 0, L"-" + 0, L"0x1.8p1" + 0, L"0x1F" + 0, L"0xff.8" + 0)
print(pcall(function() return L"0x10p2" + 0 end))
print(L"0e99999" + 0, L"1e-99999" + 0, L"-2e1" + 0, L"+3." + 0, L"0x.8" + 0)
-- L'...' is no wide literal: it calls a function named L.
print(pcall(function() return type(L'a'), type(L"a") end))
-- A wide literal is a call argument like a narrow one.
do
  local t = {}
  function t:f(a) return a end
  print(Q L"hi", Q(t:f L"w"))
end
