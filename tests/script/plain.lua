-- Plain Lua 5.0 programs that the dialect leaves as they were: varargs,
-- multiple results, tail calls, closures, metamethods, loops and methods.
do
  local function f(...) return arg.n, arg[1], arg[3] end
  print(f(4, 5, 6))
end
do
  local a, b, c = (function() return 1, 2, 3 end)()
  print(a, b, c)
end
do
  local function t(n) if n == 0 then return 'ok' end return t(n - 1) end
  print(t(100000))
end
do
  local s = '' for i = 1, 5 do s = s .. i end
  print(s)
end
do
  local t = {1, 2, 3, n = 7, [10] = 'x'}
  print(t[3], t.n, t[10])
end
do
  local a = {} local b = a a.x = 1
  print(b.x, a == b, a ~= {})
end
do
  local x = 1 local function g() x = x + 1 return x end g() g()
  print(x)
end
do
  print(not nil, not 0, nil and 1, false or 2, 1 and 2)
end
do
  local t = setmetatable({}, {__call = function(self, a) return a * 2 end})
  print(t(21))
end
do
  local t = setmetatable({}, {__newindex = function(t, k, v) print('set', k, v) end}) t.a = 1 print(t.a)
end
do
  local t = setmetatable({}, {__eq = function() return true end}) local u = setmetatable({}, {})
  print(t == t)
end
do
  local big = {} for i = 1, 1000 do big[i] = i end local s = 0 for i = 1, 1000 do s = s + big[i] end
  print(s)
end
do
  local t = {} t[1.5] = 'a' t[-1] = 'b' t[2-1] = 'c'
  print(t[1.5], t[-1], t[1])
end
do
  local a = {10, 20} local i = 1 a[i], i = i, a[i]
  print(a[1], a[2], i)
end
do
  local function outer() local x = 1 return function() return function() x = x + 1 return x end end end
  local f = outer()() f()
  print(f())
end
do
  local a, b = 2, nil local r = a < 3 local s = not (a == 3) local u = a > 1 and b or 'd'
  print(r, s, u, a <= 1 or a >= 2)
end
do
  print([[a[[b]]c]], "\"q\"", 'it\'s', "tab\tx")
end
do
  for i = 3, 1, -1 do print(i) end for x = 0, 1, 0.5 do print(x) end
end
do
  local a, b, c, n = true, false, true, 0 while a and b or c do n = n + 1 if n == 3 then c = false end end
  print(n)
end
do
  local n = 0 repeat n = n + 1 if n == 4 then break end until false
  print(n)
end
do
  local o = {v = 5} function o:get(k) return self.v * k end function o.static(x) return x end
  print(o:get(2), o.static(7))
end
do
  local function f(...) return arg.n, arg[2] end local function g(...) return f(unpack or 1, nil, 3) end
  print(g())
end
do
  local function fact(n) if n <= 1 then return 1 else return n * fact(n - 1) end end
  print(fact(10))
end
do
  local x = 0 if x then x = 1 elseif x == 1 then x = 2 else x = 3 end
  print(x)
end
do
  local t = {n = 0} local function add(...) for i = 1, arg.n do t.n = t.n + arg[i] end end add(1, 2, 3)
  print(t.n)
end
do
  local s = 'x' for i = 1, 3 do local s = s .. i print(s) end print(s)
end
do
  local a = {} a.b = {} a.b.c = function(self) return self == a.b end
  print(a.b:c(), a.b.c(a))
end
do
  local t = {f = function(...) return arg.n end}
  print(t.f(), t.f(nil, nil), (t.f(1, 2)))
end
do
  local function mr() return 1, 2, 3 end local t = {mr(), mr()}
  print(t[1], t[2], t[4], t[5])
end
do
  local t = {} for i = 1, 100 do t[i] = i end local c = 0 for i = 100, 1, -1 do if t[i] ~= i then c = c + 1 end end
  print(c)
end
