-- String functions and patterns: find, gfind, gsub, captures, classes,
-- anchors, %b and %f.
local function F(...)
  local r = {string.find(unpack(arg))}
  if r[1] == nil then print("nil") else print(unpack(r)) end
end
print(string.len("hello"), string.sub("hello", 2, 4), string.sub("hello", -3), string.sub("hello", 0))
print(string.sub("hello", 4, 2) == "", string.sub("hello", -100, 2), string.upper("aBc1"), string.lower("AbC"))
print(string.byte("A"), string.byte("abc", 2), string.byte("abc", -1), string.byte("abc", 10))
print(string.char(72, 105), string.char() == "", string.rep("ab", 3), string.rep("x", 0) == "")
F("hello world", "o w")
F("hello", "l")
F("hello", "xyz")
F("a.b", ".", 1, true)
F("a+b", "+", 1, true)
F("abcb", "b", -1)
F("hello", "(l)(l)")
F("hello", "()ll()")
F("  trim  ", "^%s*(.-)%s*$")
F("key = value", "(%w+)%s*=%s*(%w+)")
F("abc", "^b")
F("abc", "c$")
F("a$c", "$c")
F("THE (quick) fox", "%((%a+)%)")
F("f(a(b)c)d", "%b()")
F("THE quick", "%f[%a]%a+", 4)
F("x123y", "%d+")
F("x123y", "%d-y")
F("aaab", "a-b")
F("b", "a?b")
F("aab", "a+")
F("[x]", "[%[]")
F("a-b", "[a%-]+")
F("Hello", "[^%l]")
F("0x1F", "%x+", 3)
F("a\0b", "%z")
F("hello hello", "(h%a+) %1")
F("abc", "[b-c]+")
F("x", "")

local words = {}
for w in string.gfind("one two  three", "%a+") do table.insert(words, w) end
print(table.concat(words, "|"))
local found = {}
for k, v in string.gfind("a=1, b=2, c=3", "(%w+)=(%w+)") do table.insert(found, v .. k) end
print(table.concat(found, " "))
local empties = 0
for e in string.gfind("abc", "x*") do empties = empties + 1 end
print(empties)

print(string.gsub("hello world", "o", "0"))
print(string.gsub("hello world", "o", "0", 1))
print(string.gsub("hello", "", "-"))
print(string.gsub("hello world", "(%w+)", "<%1>"))
print(string.gsub("abc", "%w", "%%"))
print(string.gsub("hello world", "%w+", function(w) return string.upper(w) end))
print(string.gsub("a b c", "%a", function(c) if c == "b" then return nil end return c .. c end))
print(string.gsub("aaa", "^a", "X"))
print(string.gsub("x = 1, y = 2", "(%w+) = (%w+)", "%2 = %1"))
print(string.gsub("abc", "b*", "-"))
print(string.gsub("abc", "%w", function(c) return string.byte(c) end))

print(pcall(string.find, "abc", "("))
print(pcall(string.find, "abc", "%"))
print(pcall(string.find, "abc", "[a"))
print(pcall(string.find, "abc", "%f"))
print(pcall(string.find, "abc", "%b"))
print(pcall(string.gsub, "abc", ")", "x"))
print(pcall(string.gsub, "abc", "a", "%1"))
print(pcall(string.gsub, "abc", "a", true))
print(pcall(string.find, "abc", "b", 10))
print(pcall(string.find, string.rep("a", 300), string.rep("a?", 300)))
print(pcall(string.gsub, string.rep("a", 100000), string.rep("a?", 100000), ""))
print(string.find(string.rep("a", 150), string.rep("a?", 150) .. "$"))
