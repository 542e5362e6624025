-- Tables that change under an instruction still at work on them: a join's
-- metamethod that points the indexed variable at another table and collects
-- the first, a "__newindex" table that grows as the key goes into it. The
-- instruction goes on with the tables as they are then.

-- A value whose join calls `swap', then collects, and gives "k".
local function swapper(swap)
  return setmetatable({}, {__concat = function()
    swap()
    collectgarbage()
    return "k"
  end})
end

-- Each case joins a key for a table that the join itself replaces; the old
-- table is garbage by the time the key is made.
local joins = {
  {"read", function()
    local t = {pk = "old"}
    local obj = swapper(function() t = {pk = "new"} end)
    return t["p" .. obj .. "s"]
  end},
  {"read number", function()
    local t = {["1k"] = "old"}
    local obj = swapper(function() t = {["1k"] = "new"} end)
    return t[1 .. obj .. "s"]
  end},
  {"write", function()
    local t = {}
    local obj = swapper(function() t = {} end)
    t["p" .. obj .. "s"] = "new"
    return t.pk
  end},
  {"write, the new table not empty", function()
    local t = {}
    local obj = swapper(function() t = {x = 1} end)
    t["p" .. obj .. "s"] = "new"
    return t.pk .. t.x
  end},
}
for _, case in ipairs(joins) do print(case[1], case[2]()) end

-- An assignment passed on to a "__newindex" table, which passes it on to
-- its own metatable's "__newindex" function: the key goes into that table
-- first, growing it, and then the function gets the table itself. The
-- holder is a metatable that names itself as the "__newindex" table.
local seen = {}
local outer = {__newindex = function(s, k, v) seen.s, seen.k, seen.v = s, k, v end}
local function chain(holder)
  holder.__newindex = holder
  setmetatable(holder, outer)
  return holder
end
local newindexes = {
  {"table", function()
    local p = chain({})
    local c = setmetatable({}, p)
    c.foo = 10
    return p, rawget(c, "foo")
  end},
  {"userdata", function()
    local u = newproxy(true)
    local p = chain(getmetatable(u))
    u.foo = 10
    return p
  end},
  {"holder with six more keys", function()
    -- Seven keys in eight nodes: the assigned key takes the last free one,
    -- which grows the table.
    local h = {}
    for i = 1, 6 do h["k" .. i] = i end
    local p = chain(h)
    local c = setmetatable({}, p)
    c.foo = 10
    return p, rawget(c, "foo")
  end},
}
for _, case in ipairs(newindexes) do
  seen = {}
  local p, stored = case[2]()
  print(case[1], seen.s == p, seen.k, seen.v, rawget(p, "foo"), stored)
end
