-- Closures and upvalues, recursion and tail calls, varargs through `arg',
-- multiple results and function environments.
local function counter()
  local n = 0
  return function() n = n + 1 return n end
end
local c1, c2 = counter(), counter()
print(c1(), c1(), c2(), c1())

local function pair()
  local v = 0
  return function() v = v + 1 end, function() return v end
end
local inc, get = pair()
inc() inc()
print(get())

local fns = {}
for i = 1, 3 do local j = i; fns[i] = function() return j end end
print(fns[1](), fns[2](), fns[3]())

local function outer()
  local x = 1
  return function()
    local y = 10
    return function() x = x + 1; y = y + 1; return x + y end
  end
end
local mk = outer()
local f1 = mk()
print(f1(), f1())
local f2 = mk()
print(f2())

local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end
print(fact(10))
local function loop(n) if n == 0 then return "done" end return loop(n - 1) end
print(loop(100000))

local function count(...) return arg.n end
print(count(), count(nil), count(1, nil, 3), count(nil, nil))
local function pass(...) return unpack(arg) end
print(pass(1, nil, 3))
local function first(a, ...) return a, arg.n, arg[1] end
print(first("x", "y", "z"))
local obj = {name = "o"}
function obj:say(...) return self.name .. arg.n end
print(obj:say(1, 2), obj.say({name = "p"}))

local function three() return 1, 2, 3 end
print(three(), three())
print((three()))
local t = {three(), three()}
print(table.getn(t))
local x, y, z, w = three()
print(x, y, z, w)
local function id(v) return v end
print(id"lit", id{1}[1], type(id{}))

local function envtest() return gx end
setfenv(envtest, {gx = "from env"})
print(envtest(), gx)
print(getfenv(0) == _G, getfenv(1) == _G, getfenv(envtest).gx)
