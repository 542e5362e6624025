-- The table library, sizes, iteration, constructors with size hints, sort.
local t = {10, 20, 30}
table.insert(t, 40)
table.insert(t, 1, 5)
print(table.concat(t, ","), table.getn(t))
print(table.remove(t), table.remove(t, 1), table.concat(t, ","), table.getn(t))
local u = {}
table.insert(u, 5, "x")
print(table.getn(u), u[5], u[1])
local v = {n = 2, 1, 2, 3}
print(table.getn(v), unpack(v))
table.setn(v, 10)
print(v.n, table.getn({1, 2, nil, 4}), table.getn({}))
local w = {1, 2, 3}
table.setn(w, 1)
print(table.getn(w), table.remove({}), table.remove({n = 0}))
local r = {1, 2, 3}
print(table.remove(r, 10), table.concat(r, ","), table.getn(r), table.remove(r, 2), table.concat(r, ","))
print(table.concat({1, 2, "three"}, "-"), table.concat({"a", "b", "c", "d"}, "", 2, 3), table.concat({}) == "")
print(pcall(table.concat, {1, {}, 3}))
print(pcall(table.concat, {"a", L"w"}))

local s = ""
table.foreachi({"a", "b", "c"}, function(i, x) s = s .. i .. x end)
print(s, table.foreachi({5, 6, 7}, function(i, x) if x == 6 then return i end end))
local sum = 0
table.foreach({a = 1, b = 2, c = 3}, function(k, x) sum = sum + x end)
print(sum, table.foreach({x = 1}, function(k, x) return k .. x end))
local keys = 0
for k, x in pairs({10, 20, a = 1, [2.5] = 2}) do keys = keys + x end
print(keys, next({}))
local seq = ""
for i, x in ipairs({1, 2, nil, 4}) do seq = seq .. x end
print(seq)

local h = {&10 &20, 1, 2, x = 3}
print(h[1], h[2], h.x, table.getn(h), table.getn({& 4}), ({6 & 3})[1])
local f, msg = loadstring("return {& x}", "=t")
print((string.gsub(msg, " near .*$", "")))

local a = {5, 2, 8, 1, 9, 3, 7, 4, 6, 10}
table.sort(a)
print(table.concat(a, " "))
table.sort(a, function(x, y) return x > y end)
print(table.concat(a, " "))
local names = {"pear", "apple", "fig", "banana"}
table.sort(names)
print(table.concat(names, " "))
table.sort(names, function(x, y) return string.len(x) < string.len(y) end)
print(table.concat(names, " "))
local big, x, total = {}, 1, 0
for i = 1, 500 do
  x = (x * 69069 + 1) & 0xFFFF
  big[i] = x
  total = total + x
end
table.sort(big)
local sorted, after = true, 0
for i = 2, 500 do if big[i - 1] > big[i] then sorted = false end end
for i = 1, 500 do after = after + big[i] end
print(sorted, after == total, table.getn(big))
print(pcall(table.sort, {5, 4, 3, 2, 1, 6, 7, 8}, function(p, q) return true end))

-- The largest indices: concat stops at its last index without stepping past it.
local edge = {[2147483647] = "last", [2147483646] = "one"}
print(table.concat(edge, "+", 2147483646, 2147483647), table.concat(edge, "", 2147483647, 2147483647))

-- Size hints may follow one another without commas and stand before fields;
-- `&' between values is the bit operator.
do
  local t = {&10 &20 1, 2}
  local named = {&4, a = 1}
  local x = 6
  local b = {x & 3, [x & 1] = 5}
  print(t[1], t[2], named.a, b[1], b[0])
  local f, msg = loadstring("local t = {& x}", "=test")
  print(msg)
end
