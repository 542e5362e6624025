-- Runs from a copy with CRLF line ends: sources are read as text, so every
-- line end reaches the lexer as one LF, from source and from a chunk alike.
local long = [[
first
second]]
print(string.len(long), string.find(long, "\r") == nil, string.byte(long, 6))
print("joined\
line" == "joined\nline")
local function fail() error("here") end
print(pcall(fail))
-- Positions count every line end once, blank lines included.
print(pcall(function()
  local x

  return x.y
end))
