-- Tables that change under an instruction still at work on them: a join's
-- metamethod that points the indexed variable at another table and collects
-- the first. The instruction goes on with the tables as they are then.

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
