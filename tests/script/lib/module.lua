-- A module for the loading tests of base.lua.
loads = (loads or 0) + 1
seen_name = _REQUIREDNAME
return "module loaded", 7
