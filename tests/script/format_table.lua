-- string.format over a table of items and values: plain items, flags,
-- widths and precisions at their limits, embedded zeros, long strings.
local long = string.rep("abcdefghij", 12)
local zeros = "a\0b\0c"
local cases = {
  {"%d", 0}, {"%d", -7}, {"%d", 2147483647}, {"%d", -2147483648}, {"%d", 3.99}, {"%d", -3.99}, {"%d", "42"},
  {"%i", 12}, {"%5d", 42}, {"%-5d|", 42}, {"%05d", -42}, {"%-+05d|", 42}, {"%+d", 0}, {"% d", 7}, {"%.3d", 5},
  {"%99d|", 1}, {"%-99d|", -1}, {"%.99d", 1}, {"%c", 65}, {"%5c|", 66},
  {"%x", 255}, {"%X", 3735928559}, {"%#x", 255}, {"%o", 8}, {"%u", -1}, {"%08.3x", 171},
  {"%e", 12345.678}, {"%.0e", 5}, {"%E", -0.000123}, {"%f", 1/3}, {"%10.4f|", -2.5}, {"%-12.2f|", 1e10},
  {"%g", 1e20}, {"%g", 0.1}, {"%G", 1e-10}, {"%.14g", 2^0.5}, {"%#g", 1}, {"%.99f", 1/7},
  {"%s", "plain"}, {"%s", ""}, {"%s", 12.5}, {"%s", zeros}, {"%5.2s|", "abcdef"}, {"%-8s|", "ab"},
  {"%.0s|", "gone"}, {"%99s|", "x"}, {"%.3s", zeros}, {"%s", long}, {"%.5s", long}, {"%-s|", "m"},
  {"%q", zeros}, {"%q", "line\nnext \"quoted\" \\ end"}, {"%%", 1}, {"a%%b%dc", 3},
  {"no items at all", 0}, {"%d%s%d", 1}, {"%d %d", 1},
  {"%5.2", 1}, {"%100d", 1}, {"%1$d", 1}, {"%y", 1}, {"%d", "x"}, {"%s", nil}, {"%d", nil}, {"%", 1},
}
for i, c in ipairs(cases) do
  local ok, out = pcall(string.format, c[1], c[2], "two", 3)
  if ok then
    print(i, string.format("%q", c[1]), string.len(out), string.format("%q", out))
  else
    print(i, string.format("%q", c[1]), "error", out)
  end
end
print(string.format("key%d", 123), string.format("%s=%d;", "k", 5) .. string.format("[%s]", zeros))
print(string.len(string.format("%s%s", long, zeros)), string.len(string.format("%s%s", zeros, long)))
