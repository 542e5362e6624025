-- The world map: the twenty shops along the road, the progress bar with
-- one entry a shop, carts on the road, a river, drifting clouds, and the
-- guide's welcome on a player's first visit. "Go shopping" opens the
-- shop the hilight rests on.
local look = dofile( "assets/scripts/look.lua" )
dofile( "assets/scripts/mapsites.lua" )
local scenes = {}
for i = 1, 20 do scenes[ "scene" .. i ] = { x = mapsites[ i ].x, y = mapsites[ i ].y } end

-- The ground under everything the map draws: the road the carts drive on
-- and the river bed show through the land's gaps.
Bitmap{ name = "ground", image = "map/map", x = 0, y = 0, w = 800, h = 600 }()

Map{
	name = "map", x = 0, y = 0, w = 800, h = 600,
	fade = true, fadetime = 400,
	scenes = scenes,
	scene = { introsound = "sounds/chime.ogg", underlay = "map/underlay", underlayx = 0, underlayy = 6 },
	modifiers = {
		scenetimeanimate = 600, scenetimescale = 0.6, scenescalemax = 1.25, progressbartimeslide = 350,
		timeprogressbargrow = 300, timeprogressbardelay = 40, scaleprogressbarhilight = 1.3, pathduration = 2000,
	},
	vehicletable = {
		{ vehicles = 3, minduration = 24000, maxduration = 32000, path = "paths/road.txt" },
		{ vehicles = 2, minduration = 26000, maxduration = 34000, path = "paths/roadback.txt" },
	},
	clouds = { { speed = 90000, image = "map/cloud", alpha = 0.45 } },
	water = { image = "map/water", x = 400, y = 220, framespeed = 400, animation = "wrap", crossfade = true },
	vehicles = "map/vehicles",
	foreground = "map/land",
	-- The tick of a done shop is placed from its entry's middle: on the
	-- entry's lower right, clear of the window's bottom.
	progressbar = {
		progressbar = "map/bar", hilight = "map/hilight", hilightxoffset = 0, hilightyoffset = 0,
		extrawidth = 4, scenewidth = 38, xstart = 20, ystart = 542,
		scene = "map/entries/%d/tag", sceneinactive = "map/entries/off", check = "map/entries/check", checkx = 4, checky = 0,
	},
	playlist = { timefadeout = 1000, timecrossfade = 1500 },
	playlisttrack = look.Music( "map" ),
	playlistfadetime = 600, playlistfadevolume = 0.35,
	-- The guide's welcome, once per player; the map starts it from "intro".
	dialogs = {
		intro = { image = "guide", text = "dialog_map", sound = "voices/voice1.ogg", nextdialog = "intro2" },
		intro2 = { image = "guide", text = "dialog_intro2", sound = "voices/voice2.ogg" },
	},
	dialoginfo = {
		soundenter = "sounds/open.ogg", soundexit = "sounds/close.ogg",
		scrim = { maxalpha = 0.45, fadetime = 300 },
		info = { bounds = { x = 0, y = 0, w = 280, h = 80 }, timeslide = 400, distanceslide = 260,
			timebubblefade = 250, maxbubblefade = 0.95, image = "dialogs/bubble", textx = 160, texty = 52 },
		guide = { font = look.BubbleFont, left = true, y = 560, image = "characters/portrait1",
			bubblex = 150, bubbley = 60, flags = 5 },
	},

	look.MenuButton( "go", 580, 18, "goshopping", function() MapButtonPress() end ),
	-- The pause menu; the map also presses this button when the game loses
	-- the focus.
	look.SmallMenuButton( "menu", 18, 24, "menu", function()
		PauseMap()
		if DoModal( "scripts/pausemenu.lua" ) == "mainmenu" then
			FadeOut( "SwapToModal( 'scripts/mainmenu.lua' );" )
		else
			ResumeMap()
		end
	end ),
}()
