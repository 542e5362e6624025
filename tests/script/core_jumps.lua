-- Jumps out of nested loops close the locals they leave: functions made in
-- one pass keep that pass's variables, also when they were made in an
-- earlier turn of an inner loop that the jump then leaves.

-- continue 2 after the inner loop captured the outer body's local
local fs = {}
for i = 1, 3 do
  local v = i * 10
  for j = 1, 2 do
    if j == 2 then continue 2 end
    fs[i] = function() return v end
  end
end
print(fs[1](), fs[2](), fs[3]())

-- break 2: the captured local keeps its value after the loops, even when a
-- new local takes its register
local g
while true do
  local v = "kept"
  for j = 1, 2 do
    if j == 2 then break 2 end
    g = function() return v end
  end
end
local other = "other"
print(g(), other)

-- continue 3 across a repeat and a while, with locals of both bodies captured
local hs = {}
local n = 0
while n < 2 do
  n = n + 1
  local outer = n
  repeat
    local k = 0
    while true do
      k = k + 1
      if k == 3 then continue 3 end
      hs[n] = function() return outer * 100 + k end
    end
  until true
end
print(hs[1](), hs[2]())

-- the closures share a variable within one pass and see its later changes
local get, set
for i = 1, 2 do
  local shared = i
  for j = 1, 3 do
    if j == 1 then
      get = function() return shared end
      set = function(x) shared = x end
    elseif j == 3 then
      break 2
    end
  end
end
set("changed")
print(get())

-- a generic for left by break 2 from an inner numeric for
local ks = {}
for key, value in next, {a = 1} do
  local copy = key .. value
  for j = 1, 2 do
    if j == 2 then break 2 end
    ks[1] = function() return copy end
  end
end
local filler1, filler2, filler3 = 1, 2, 3
print(ks[1](), filler1 + filler2 + filler3)

-- continue closes the locals of the pass it leaves, in every kind of loop
do
  local fs = {}
  local i = 0
  while i < 3 do i = i + 1 local v = i fs[i] = function() return v end continue end
  print(fs[1](), fs[2](), fs[3]())
end
do
  local fs = {}
  for i = 1, 3 do local v = i * 10 fs[i] = function() return v end if i < 9 then continue end end
  print(fs[1](), fs[2](), fs[3]())
end
do
  local fs = {}
  local n = 0
  for i = 1, 2 do for j = 1, 2 do local v = i .. j n = n + 1 fs[n] = function() return v end continue 2 end end
  print(fs[1](), fs[2]())
end
do
  local fs = {}
  local n = 0
  repeat n = n + 1 local v = n fs[n] = function() return v end if n < 3 then continue end until n == 3
  print(fs[1](), fs[2](), fs[3]())
end
