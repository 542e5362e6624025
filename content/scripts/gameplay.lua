-- The hidden-object scene: the shop of the current scene (the scene screen
-- reads scripts/scenes/N.lua for it), the list of things to find with the
-- hint meters below it, the level summary, the scene's tutorials and the
-- minigames that fill the meters. The world map opens it with
-- SwapToModal( 'scripts/gameplay.lua' ).

local look = dofile( "assets/scripts/look.lua" )

-- Items asked for in a visit: as many as the list below the scene has lines.
local kItemCount = 10
local kColumns = 5

-- The first scene always keeps one item, the one its intro tutorial points at.
dofile( "assets/scripts/scenes/placement.lua" )
local tutorialItem = placement[1][1]
local tutorialItemName = "item_" .. tutorialItem.kind
placement, minigameframes = nil, nil  -- the screens' script keeps no copy

-- The in-scene menu: the scene waits, paused, while it is open.
local function OpenMenu()
	PauseGame( true )
	local choice = DoModal( "scripts/scene/menu.lua" )
	ResumeGame()
	if choice == "map" then FadeOut( "SwapToModal( 'scripts/map.lua' );" ) end
end

local ambient = {}
for scene = 1, 20 do ambient[scene] = "ambient/ambient" .. scene .. ".ogg?group=1001" end

-- A tutorial of the scene: a text box over a scrim with an arrow, shown once
-- per player (its bit "index" of the saved tutorial mask).
local function SceneTutorial( name, index, states, dialogy )
	return Tutorial{
		name = name, x = 0, y = 0, w = 800, h = 600,
		index = index,
		scrim = "ui/scrim", scrimalpha = 0.35,
		arrowsprite = "ui/tutorialarrow", arrowcenterx = 62, arrowcentery = 24, arrowdistance = 16,
		timearrowoscillate = 900, timetutorialfade = 300,
		introsound = "sounds/open.ogg",
		dialogfont = look.TutorialFont, dialogsprite = "ui/tutorialbox",
		dialogx = 400, dialogy = dialogy or 260,
		dropshadowoffset = 1, dropshadowcolor = { 1, 1, 1, 0.6 },
		textwidth = 330, textheight = 110, textxoffset = 0, textyoffset = -30,
		buttonyoffset = 34,
		states = states,
		Button( look.SmallButton{ name = "ok", text = "ok", command = function() HideTutorial( true ) end } ),
	}
end

local scene = {
	name = "gameplay", x = 0, y = 0, w = 800, h = 600,
	fade = true, fadetime = 400,

	itemcount = kItemCount,
	tutorialitemname = tutorialItemName,
	quickfindtime = 4000,
	tutorialhintwait = 45000,
	tutorialminigamewait = 75000,
	fastclickamount = 6, fastclicktime = 2500, fastclickpath = "paths/fastclick.txt",

	particlehintminsize = 60, particlehintextrasize = 24,
	hintradiusmodifier = 1.0,
	hintcurrentscalestart = 0.6, hintcurrentscaleinc = 0.4,
	particleitemfoundrotatespeed = 1.5, particleitemfoundmaxrotation = 1.0,
	particlehint = "particles/hint.lua",
	hintimageparticles = "particles/hintimage.lua",
	particleitemfound = "particles/itemfound.lua",
	hintpartparticles = "particles/hintpart.lua",
	hintimage = "scene/hintimage",

	-- The price that floats up from a found item, or the quick-find cheer.
	itemtext = {
		font = look.ItemTextFont, dsfont = look.ItemTextShadow,
		w = 200, h = 32, flags = 5, dsspace = 2,
		currency = "currencysymbol", quickfind = "scene_quickfind", wavecount = 2,
	},

	animation = {
		itemspintime = 450, itemfadeouttime = 350, timeitemtext = 900,
		timehinttoitem = 1200, disthinttoitem = 1.0,
		timehintpartpath = 1100, hintpartpathvert = 140, partpathroundingx = 0.35, partpathroundingy = 0.35,
		fastclickduration = 1600,
	},

	audio = {
		-- Longer than the spin and fade of a find (see scripts/scenes/1.lua).
		itemclick = { "sounds/itemfind.ogg" },
		clickmiss = "sounds/incorrect.ogg",
		hint = "sounds/hint.ogg",
		quickfind = "sounds/chime.ogg",
		summary = "sounds/levelcomplete.ogg",
		musicfadetime = 1000, fadetime = 500, fadevolume = 0.35,
	},

	audiotracks = {
		ambient = ambient,
		music = { "music/scene.ogg?group=1001" },
		playlist = { timecrossfade = 1500, timefadeout = 1000 },
	},

	-- The characters of the scenes' dialogs (the scene scripts hold the lines).
	dialoginfo = {
		soundenter = "sounds/open.ogg", soundexit = "sounds/close.ogg",
		scrim = { maxalpha = 0.4, fadetime = 300 },
		info = { bounds = { x = 0, y = 0, w = 280, h = 80 }, timeslide = 400, distanceslide = 260,
			timebubblefade = 250, maxbubblefade = 0.95, image = "dialogs/bubble", textx = 160, texty = 52 },
		guide = { font = look.BubbleFont, left = true, y = 470, image = "characters/portrait1",
			bubblex = 150, bubbley = 20, flags = 5 },
		owner = { font = look.BubbleFont, left = false, y = 470, image = "characters/portrait3",
			bubblex = 30, bubbley = 20, flags = 5 },
	},
	minigames = { "minigamemenu" },

	-- The bar under the list; the HUD draws on it.
	Bitmap{ name = "hudbar", x = 0, y = 490, w = 800, h = 110, image = "hud/bar" },

	GamePlayHud{
		name = "hud", x = 0, y = 490, w = 800, h = 110,
		items = { cols = kColumns, itemcount = kItemCount, bounds = { x = 140, y = 14, w = 380, h = 90 } },
		itemanimatedelay = 110,
		itemtext = {
			font = look.FontName, lineheight = 17, flags = 5, width = 110, height = 24,
			color = { 0.24, 0.16, 0.1, 1 }, dropshadowoffset = 1, dropshadowcolor = { 1, 1, 1, 0.5 },
			entertime = 350, enterdist = 120,  -- far enough to leave the screen
			strikethroughtime = 400, strikethroughwidth = 4, strikethroughcolor = { 0.7, 0.1, 0.1, 1 },
			strikethroughalpha = 0.55,
			solvedcolor = { 0.1, 0.5, 0.15, 1 }, solvedscale = 1.25,
			hintcolor = { 0.95, 0.45, 0.05, 1 }, hintfadetime = 400,
		},
		hints = {
			max = 4, startx = 620, starty = 57, width = 45,
			soundhilight = "sounds/rollover.ogg",
			hintinfo = {
				width = 40, height = 80, topy = 6, bottomy = 74,
				crossfadetime = 300, partfilltime = 400, partemptytime = 600,
				baseimage = "hud/meterbase", hintimage = "hud/meterfill", hintimagedisabled = "hud/meterdisabled",
				specularimage = "hud/meterspecular", hilightimage = "hud/meterhilight",
			},
		},
		tooltip = look.ToolTip,
		tooltipstring = "scene_meterhint",
		minigametooltipstring = "scene_earnahint",
		metersfulltooltipstring = "scene_metersfull",
		minigamebuttonbase = "hud/minigamebase",
		minigamebuttonhilight = "hud/minigamelit",
		minigamebuttondisabled = "hud/minigameoff",
		minigamebuttonxoffset = 30, minigamebuttonyoffset = 30,
		timebuttonfade = 300,
		sounditementer = "sounds/pageturn.ogg",
		sounditemexit = "sounds/pageturn.ogg",
		sounditemcomplete = "sounds/correct.ogg",

		Button( look.SmallButton{ name = "menu", x = 12, y = 36, text = "scene_menu",
			command = OpenMenu } ),
		-- The HUD draws this button's pictures itself.
		Button{ name = "earnahint", x = 530, y = 27, w = 60, h = 60,
			command = function() MinigameSelect( 0 ) ShowMinigame() end },
	},

	GamePlaySummary{
		name = "summary", x = 0, y = 0, w = 800, h = 600,
		scrim = { scrim = "ui/scrim", scrimtime = 400, scrimalpha = 0.6 },
		window = { transitiontime = 700, xoffset = 0, yoffset = -600, rotationamount = 0.05 },
		audio = { dialogenter = "sounds/open.ogg", dialogexit = "sounds/close.ogg", textenter = "sounds/coin.ogg" },
		-- On the board (140, 90, 520 x 420) under the title (y 110 to 150):
		-- the rating centred at y 185, the four rows at 245, 290, 335 and 380,
		-- each 34 high, the last one clear of "continue" at y 420.
		text = { growtime = 120, shrinktime = 160, maxscale = 1.4, textdelay = 350,
			xleft = 50, xright = -50, ystart = 155, ydist = 45, textyoffset = 15 },
		textdefinitionleft = look.SummaryLine( 0 ),
		textdefinitionright = look.SummaryLine( 2 ),
		textdefinitioncenter = look.SummaryLine( 1 ),

		Bitmap{ name = "summarywindow", x = 140, y = 90, w = 520, h = 420, image = "ui/summary" },
		Text{ name = "summarytitle", x = 140, y = 110, w = 520, h = 40, flags = 1,
			font = look.TitleFont, label = "scene_summarytitle" },
		Button( look.BigButton{ name = "continue", x = 300, y = 420, text = "scene_continue",
			command = function() LevelComplete() end } ),
	},

	SceneTutorial( "tutorial_intro", 0, {
		state01 = { text = "tutorial_finditems",
			arrowx = tutorialItem.x - tutorialItem.w / 2 - 12, arrowy = tutorialItem.y - tutorialItem.h / 2 },
	}, tutorialItem.y > 330 and 170 or 390 ),
	-- Pointing down at the last meter, which a new game starts full.
	SceneTutorial( "tutorial_hint", 1, {
		state01 = { text = "tutorial_hint", arrowx = 755, arrowy = 516, arrowrotation = 0.25 },
	} ),
	SceneTutorial( "tutorial_minigame", 2, {
		state01 = { text = "tutorial_minigame", arrowx = 560, arrowy = 526, arrowrotation = 0.25 },
	} ),
	SceneTutorial( "tutorial_quickfind", 3, {
		state01 = { text = "scene_tutorial_quickfind", showarrow = false },
	} ),
}

-- The chooser first, then every shop game this build knows, each with the
-- chooser button that opens it.
local games = dofile( "assets/scripts/scene/minigames.lua" )
for _, game in ipairs( games ) do
	table.insert( scene, game.window )
	if game.name ~= "minigamemenu" then table.insert( scene.minigames, game.name ) end
end

GamePlay( scene )()
