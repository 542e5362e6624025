-- Run only from its UTF-16LE copy: characters above 255 keep their whole
-- value in wide literals and only their low byte in narrow ones.
print(string.format("%Q", L"é☺"), string.len("é☺"), string.byte("é☺", 1), string.byte("é☺", 2))
print("é☺" == "\233:", L"é" == L"\xe9", string.format("%Q", L"\u"))
local t = {[L"ключ"] = "wide key"}
print(t[L"ключ"], t[towstring("ключ")] == nil)
-- a comment with ☺ and a long string:
print([[☺]] == ":")
