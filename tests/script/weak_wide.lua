-- Wide strings are never cleared from weak tables, like narrow strings.
local weakk = setmetatable({}, {__mode = "k"})
local weakv = setmetatable({}, {__mode = "v"})
local function fill()
  weakk[towstring("dyn" .. 1)] = "wide key stays"
  weakk[{}] = "collected"
  weakv[1] = towstring("dyn" .. 2)
end
fill()
collectgarbage()
local n = 0
for k, v in pairs(weakk) do n = n + 1 end
print(n, weakk[towstring("dyn1")], string.format("%Q", weakv[1]))
