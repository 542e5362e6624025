-- What every scene script shares: the room of the scene and its items where
-- tools/mkcontent placed them (scripts/scenes/placement.lua). A scene script
-- runs this file, then BuildScene with its number and what is its own.
dofile( "assets/scripts/scenes/placement.lua" )

-- Items nearer the front of the room (lower on the screen) are hit first.
local function Depth( item )
	return 1000 - item.y
end

function BuildScene( number, own )
	local folder = "scenes/" .. number .. "/"
	background = {
		order = { "room" },
		room = { image = folder .. "room", x = 0, y = 0 },
	}
	items = {}
	for i, item in ipairs( placement[number] ) do
		-- The pictures are registered at their middle; the placement gives
		-- where their bottom edge stands.
		items[i] = { id = item.id, image = item.image, x = item.x, y = item.y - item.h / 2, depth = Depth( item ) }
	end
	if own then
		for key, value in pairs( own ) do _G[key] = value end
	end
end
