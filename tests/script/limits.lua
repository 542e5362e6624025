-- The parser's limits, each with its message, and a function just inside
-- the parameter limit.
local function check(src)
  local f, msg = loadstring(src, "=test")
  if f then f() else print(msg) end
end
-- prefix .. first .. separator .. prefix .. first + 1 .. ... up to last
local function numbered(prefix, first, last, separator)
  local parts = {}
  for i = first, last do parts[i - first + 1] = prefix .. i end
  return table.concat(parts, separator)
end

check(numbered("local a", 0, 200, "\n") .. "\n")
local upvalues = {}
for i = 0, 32 do upvalues[i + 1] = "local u" .. i .. " = " .. i .. "\n" end
check(table.concat(upvalues) .. "local function f() return " .. numbered("u", 0, 32, "+") .. " end")
check("x = " .. string.rep("(", 201) .. "1" .. string.rep(")", 201))
check("f(1" .. string.rep(",1", 259) .. ")")
check("local function f(" .. numbered("p", 0, 100, ",") .. ") end")
check("while " .. numbered("a", 0, 59, " and ") .. " and true do end")
check("local function f(" .. numbered("p", 0, 99, ",") .. ") return p99 end print(f())")
-- More constants than an instruction can name directly: the operands that
-- name the later ones go through a register, and the sums still come out.
local lines = {"local a = 0"}
for i = 1, 400 do lines[i + 1] = "a = a + " .. i * 3 end
check(table.concat(lines, "\n") .. "\nlocal t = {} t[1000] = 'k' print(a, t[1000] == 'k')")
