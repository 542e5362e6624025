-- Deep recursion: call records and nested native calls run out with an
-- error that pcall catches, and the state goes on working afterwards.
local function deep(n) return 1 + deep(n + 1) end
local ok, msg = pcall(deep, 1)
print(ok, string.find(msg, "stack overflow", 1, true) ~= nil)
local function count(...) return arg.n end
print(count(), count(1, nil))

local depth = 0
local function nest() depth = depth + 1 return pcall(nest) end
local results = {nest()}
print(string.find(results[table.getn(results)], "C stack overflow", 1, true) ~= nil, depth < 250)
print(table.getn(results) == depth + 1, results[1], results[depth])
print(xpcall(function() error("a") end, function(m) error("b") end))
print("still running")
