-- The item catalogue: the name (a label of the string table) and the price
-- of every item of the scenes, by the item's id. The minigames draw their
-- rounds from the first items of it (scripts/minigameitems.lua).
dofile( "assets/scripts/scenes/placement.lua" )

-- The minigames' items, in their order: prices that fill the low band (at
-- most 20), the middle one (up to 60) and the high one, none twice; among
-- them prices under 100 with two different digits and multiples of 5.
local kMinigamePrices = {
	12, 45, 18, 34, 65, 27, 52, 90, 5, 38, 73, 120,
	47, 61, 23, 84, 150, 56, 79, 96, 240, 185, 310, 450,
}

-- What a kind of item costs in the shops, before the shop's own mark-up.
local kBasePrices = {
	vase = 40, clock = 55, lamp = 48, book = 9, teapot = 26, cup = 6, hat = 22, bottle = 7,
	candle = 4, globe = 68, key = 3, umbrella = 19, chair = 85, apple = 1, radio = 74, boot = 33,
}

-- (The catalogue is read where only the base libraries are open.)
local function Remainder( a, b )
	while a >= b do a = a - b end
	return a
end

info = {}
for scene = 1, 20 do
	for i, item in ipairs( placement[scene] ) do
		-- Prices differ from shop to shop, by a few currency units.
		local price = kBasePrices[item.kind] + Remainder( scene * 7 + i * 3, 11 )
		info[item.id] = { name = "item_" .. item.kind, price = price }
	end
end
for i, id in ipairs( minigameframes ) do
	info[id].price = kMinigamePrices[i]
end
