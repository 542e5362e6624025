-- Coroutines: create, resume, yield, wrap, status, errors inside them.
local co = coroutine.create(function(a, b)
  print("start", a, b)
  local c = coroutine.yield(a + b)
  print("got", c)
  local d, e = coroutine.yield(c * 2)
  print("got", d, e)
  return "end", 99
end)
print(coroutine.status(co))
print(coroutine.resume(co, 1, 2))
print(coroutine.status(co))
print(coroutine.resume(co, 10))
print(coroutine.resume(co, "x", "y"))
print(coroutine.status(co))
print(coroutine.resume(co))

local gen = coroutine.wrap(function()
  for i = 1, 3 do coroutine.yield(i) end
  return "last"
end)
print(gen(), gen(), gen(), gen())

local function range(n)
  return coroutine.wrap(function() for i = 1, n do coroutine.yield(i, i * i) end end)
end
local s = ""
for i, sq in range(4) do s = s .. i .. ":" .. sq .. " " end
print(s)

local bad = coroutine.create(function() local x = nil; return x.y end)
print(coroutine.resume(bad))
print(coroutine.status(bad), coroutine.resume(bad))
local werr = coroutine.wrap(function() error("inside", 0) end)
print(pcall(werr))
local werr2 = coroutine.wrap(function() error({code = 7}) end)
local ok, e = pcall(werr2)
print(ok, type(e), e.code)

local self
self = coroutine.create(function() return coroutine.status(self) end)
print(coroutine.resume(self))
print(pcall(coroutine.resume, 42))
print(pcall(coroutine.create, print))
print(pcall(coroutine.yield, 1))

-- A yield from inside a nested Lua call suspends the whole coroutine.
local nested = coroutine.create(function()
  local function inner(v) return coroutine.yield(v) + 1 end
  return inner(5) * 10
end)
print(coroutine.resume(nested))
print(coroutine.resume(nested, 4))

-- Producer and consumer.
local producer = coroutine.create(function()
  for _, w in ipairs({"alpha", "beta", "gamma"}) do coroutine.yield(w) end
end)
local words = {}
while true do
  local alive, w = coroutine.resume(producer)
  if not w then break end
  table.insert(words, w)
end
print(table.concat(words, ","), coroutine.status(producer))
