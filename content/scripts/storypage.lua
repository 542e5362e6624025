-- What every story page is made of: three cells side by side, each a
-- picture in grey and in colour with one spoken line. A page file calls
-- StoryPage with its number and its three lines, each { voice, text }.
function StoryPage( page, lines )
	local names = { "one", "two", "three" }
	cellprogression = { initial = names[1] }
	for i, name in ipairs( names ) do
		cellprogression[name] = { nextcell = names[i + 1] or "" }
		local stem = "storyboard/p" .. page .. "c" .. i
		_G[name] = {
			name = name, bounds = { x = 0, y = 0, w = 240, h = 300 }, location = { x = 40 + 240 * ( i - 1 ), y = 150 },
			greyscale = stem .. "_grey",
			colorlayers = { order = { "colour" }, colour = { image = stem .. "_colour", x = 0, y = 0 } },
			speechbubbles = {
				order = { "line" },
				-- The text box's middle on the middle of the bubble's face, which
				-- lies 15 pixels below the picture's top (the tail points up).
				line = { sound = lines[i][1], image = "storyboard/bubble", x = 20, y = 196, text = lines[i][2],
					bounds = { x = 30, y = 216, w = 180, h = 60 } },
			},
		}
	end
end
