-- Loops: numeric and generic for, while, repeat, continue and break counts.
local s = ""
for i = 1, 10 do
  if i == 3 then continue end
  if i == 6 then break end
  s = s .. i
end
print(s)

local i
i, s = 0, ""
while i < 6 do
  i = i + 1
  if i == 2 or i == 4 then continue end
  s = s .. i
end
print(s)

i, s = 0, ""
repeat
  i = i + 1
  if i == 2 then continue end
  s = s .. i
until i >= 4
print(s)

s = ""
for a = 1, 3 do
  for b = 1, 3 do
    if a == 2 and b == 2 then break 2 end
    s = s .. a .. b .. " "
  end
end
print(s)

s = ""
for a = 1, 3 do
  for b = 1, 3 do
    if b == 2 then continue 2 end
    s = s .. a .. b .. " "
  end
  s = s .. "never"
end
print(s)

s = ""
for k, v in ipairs({"a", "b", "c", "d"}) do
  if v == "b" then continue end
  s = s .. k .. v
end
print(s)

local n = 0
while true do
  repeat
    n = n + 1
    if n == 5 then break 2 end
  until false
end
print(n)

local fs = {}
for k = 1, 5 do
  local v = k * 10
  fs[k] = function() return v end
  if k == 3 then break end
end
print(fs[1](), fs[2](), fs[3](), fs[4])

s = ""
for k = 10, 1, -3 do s = s .. k .. " " end
for k = 1, 0 do s = s .. "never" end
for k = 0, 1, 0.25 do s = s .. k .. " " end
print(s)

local function check(src)
  local f, msg = loadstring(src, "=t")
  print((string.gsub(msg, " near .*$", "")))
end
check("for i = 1, 2 do for j = 1, 2 do break 3 end end")
check("while true do continue 2 end")
check("for i = 1, 2 do break 1.5 end")
check("for i = 1, 2 do break 0 end")
check("for i = 1, 2 do continue 101 end")
check("break")
check("continue")
check("while true do break x = 1 end")
check("local continue")
print(loadstring("for i = 1, 2 do for j = 1, 2 do break 2 end end return 'ok'")())
print(pcall(function() for k = 1, "x" do end end))

-- Each pass has its own body locals, also when `continue' leaves the body early.
local gs = {}
for k = 1, 4 do
  local v = k
  gs[k] = function() return v end
  if k == 2 then continue end
  v = v * 100
end
print(gs[1](), gs[2](), gs[3](), gs[4]())
local hs, m = {}, 0
while m < 3 do
  m = m + 1
  local w = m
  hs[m] = function() return w end
  if m < 3 then continue end
end
print(hs[1](), hs[2](), hs[3]())

-- The same rules, with the exact messages of the parser.
local function full(src)
  local f, msg = loadstring(src, "=test")
  print(msg)
end
full("while true do while true do break 3 end end")
full("do continue end")
full("while true do break 0 end")
full("while true do break 101 end")
full("while true do continue 1.5 end")
full("while true do break out(1) end")
for i = 1, 3 do for j = 1, 3 do if j == 2 then break 2 end print(i, j) end end print("done")
do
  local i = 0
  while i < 5 do i = i + 1 if i == 3 then continue end print(i) end
  i = 0
  repeat i = i + 1 if i < 3 then continue end print(i) until i >= 4
  i = 0
  repeat i = i + 1 continue until i == 2 print(i)
  for i = 1, 5 do if i == 2 or i == 4 then continue end print(i) end
  for i = 1, 3 do for j = 1, 3 do if j == 2 then continue 2 end print(i, j) end end
  local function it(s, i) if i < 3 then return i + 1 end end
  for i in it, nil, 0 do if i == 2 then continue end print(i) end
  i = 0
  while i < 3 do i = i + 1 for j = 1, 2 do if i == 2 then break 2 end end print(i) end
end
