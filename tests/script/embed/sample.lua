-- Compiled at build time and embedded in the embedding test.
local function fail(what) error("failed: " .. what) end
Sample = {name = L"embedded \x263A", answer = 6 * 7, fail = fail}
return Sample.answer, Sample.name
