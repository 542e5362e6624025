-- A run-time error ends scriptrun with status 1.
print("before")
local t = nil
print(t.x)
