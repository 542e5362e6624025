-- Patterns whose first item rules positions out, and ones whose first item
-- may match nothing, over subjects with words, digits, spaces and zeros.
local subjects = {"The quick brown fox, 42 foxes; 7 hounds.", "", "   ", "a\0b 12\0", "x"}
local patterns = {"(%w+)", "%a+", "((%d))", "()a", "(%s)(%S+)", ".", "x", "%d*", "(%a*)", "[%a]+",
                  "%f[%w]%w+", "%bxy", "(o)%1", "^(%w+)", "f(o)(x)", "%W", "%z", "%Z+", "(()o)"}
for _, s in ipairs(subjects) do
  for _, p in ipairs(patterns) do
    local ok, out, n = pcall(string.gsub, s, p, "<%0>")
    if not ok then ok, out, n = pcall(string.gsub, s, p, "<") end
    local found = {pcall(string.find, s, p)}
    for i = 1, table.getn(found) do found[i] = tostring(found[i]) end
    local words = {}
    for a, b in string.gfind(s, p) do table.insert(words, tostring(a) .. "/" .. tostring(b)) end
    print(string.format("%q %q -> %q %s | %s | %s", s, p, tostring(out), tostring(n),
                        table.concat(found, " ", 1, table.getn(found)), table.concat(words, ",")))
  end
end
-- Replacements with captures, positions and a function.
print(string.gsub("hello world", "(%w+)", "<%1>"))
print(string.gsub("hello world", "()(%w+)", "%1:%2"))
print(string.gsub("hello world", "(%w+)", function(w) return string.upper(w) end))
print(string.gsub("abc", "%w", "%%"))
print(string.gsub("abc", "(%w)", 5))
print(pcall(string.gsub, "abc", "(%w)", "%2"))
print(string.gsub("abc def", "%w+", "x", 1))
