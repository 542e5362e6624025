-- The shop minigames' items: their ids in the catalogue
-- (scripts/scenes/iteminfo.lua), whose order is the frame order of the item
-- animations, and the price bands the match and sort games deal from.
dofile( "assets/scripts/scenes/placement.lua" )

large = { image = "items/large" }
small = { image = "items/small" }
items = minigameframes

-- Prices at most "low" are cheap, above "medium" dear.
low = 20
medium = 60
