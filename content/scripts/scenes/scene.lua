-- What every scene script shares: the room of the scene, what stands in
-- front of its items, and the items where
-- tools/mkcontent placed them (scripts/scenes/placement.lua). A scene script
-- runs this file, then BuildScene with its number and the globals that are
-- its own (they replace the shared ones).
dofile( "assets/scripts/scenes/placement.lua" )

-- Items nearer the front of the room (lower on the screen) are hit first.
local function Depth( item )
	return 1000 - item.y
end

-- What the shop's owner says when half the list is found; the shops take
-- turns with these lines.
local kHalfwayLines = { "scene_halfway1", "scene_halfway2", "scene_halfway3", "scene_halfway4" }

function BuildScene( number, own )
	local folder = "scenes/" .. number .. "/"
	background = {
		order = { "room" },
		room = { image = folder .. "room", x = 0, y = 0 },
	}
	-- What stands in front of the items: it hides part of some of them.
	foreground = {
		order = { "front" },
		front = { image = folder .. "front", x = 0, y = 0 },
	}
	items = {}
	for i, item in ipairs( placement[number] ) do
		-- The pictures are registered at their middle; the placement gives
		-- where their bottom edge stands.
		items[i] = { id = item.id, image = item.image, x = item.x, y = item.y - item.h / 2, depth = Depth( item ) }
	end
	local line = number
	while line > table.getn( kHalfwayLines ) do line = line - table.getn( kHalfwayLines ) end
	dialogs = {
		halfway = { image = "owner", text = kHalfwayLines[line], sound = "voices/voice3.ogg" },
		dialog_0 = { percentage = 0.5, name = "halfway" },
	}
	if own then
		for key, value in pairs( own ) do _G[key] = value end
	end
end
