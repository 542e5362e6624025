-- The scene's minigames: the chooser first, then each shop game that this
-- build of the game knows (a window type that is not registered is left
-- out, with its chooser button). Answers a list of { name, window } in the
-- order of the scene's "minigames" list: the chooser selects a game by its
-- place in that list.
local look = dofile( "assets/scripts/look.lua" )

-- What every minigame window has: the scrim, the board, the transitions,
-- the strikes, the reward flying into the hint meter, the core sounds.
local function Common( board, t )
	return look.With( {
		x = 0, y = 0, w = 800, h = 600,
		scrim = { scrim = "ui/scrim", scrimtime = 300, scrimalpha = 0.6 },
		window = { back = "minigames/board_" .. board, x = 80, y = 60 },
		windowtransition = { transitiontime = 500, xoffset = 0, yoffset = -600, rotationamount = 0.08 },
		strikes = { max = 3, smallx = 104, smally = 96, smallgap = 6 },
		strikelength = 1400, strikelargey = 230, strikelargexgap = 24,
		strikelargeon = "hud/strikelargeon", strikelargeoff = "hud/strikelargeoff",
		strikesmallon = "hud/strikesmallon", strikesmalloff = "hud/strikesmalloff",
		hint = {
			string = "#" .. GetString( "scene_hintearned" ),
			timegrow = 300, timeshrink = 300, maxscale = 1.6, timepath = 900, pathvert = 160,
			pathroundingx = 0.35, pathroundingy = 0.35, postwait = 500,
			image = "ui/coin", particle = "particles/hintpart.lua",
			ring = "particles/spark", ringcount = 3, ringsize = 4, ringspeed = 500, ringdelay = 150,
		},
		coresounds = {
			enter = "sounds/open.ogg", exit = "sounds/close.ogg", incorrect = "sounds/incorrect.ogg",
			fail = "sounds/close.ogg", success = "sounds/levelcomplete.ogg",
			hint = "sounds/hint.ogg", hintpop = "sounds/meterfull.ogg",
		},
		tooltip = look.ToolTip,
		music = "music/minigame.ogg?group=1001", musicfadelength = 800,
		fadeinmusicscrim = true, fadeoutmusicscrim = true,
		faildelay = 1800,
	}, t )
end

-- A game's teaching pop-up: the player follows the arrow, so it has no
-- "ok" button; the game steps and hides it. The arrow's tip is its point
-- and it bobs back 14 pixels from it, so each tip stands at least that far
-- inside what it points at: the game lights, and in its lesson takes,
-- what lies under the point. The small box stands at the bottom of the
-- screen, below the game's pieces and clear of its instruction line.
local function GameTutorial( index, states, x, y )
	return Tutorial{
		name = "tutorial", x = 0, y = 0, w = 800, h = 600,
		index = index,
		arrowsprite = "ui/tutorialarrow", arrowcenterx = 62, arrowcentery = 24, arrowdistance = 14,
		timearrowoscillate = 900, timetutorialfade = 250,
		dialogfont = look.TutorialFont, dialogsprite = "ui/lessonbox",
		dialogx = x or 400, dialogy = y or 544,
		dropshadowoffset = 1, dropshadowcolor = { 1, 1, 1, 0.6 },
		textwidth = 290, textheight = 80, textxoffset = 0, textyoffset = 0,
		states = states,
	}
end

local function Close()
	return Button( look.RoundButton( "close", { name = "close", x = 672, y = 74,
		command = function() CloseMinigame( false ) end } ) )
end

-- The status line under the board: a centred text sprite stands by its
-- box's middle, so x is the board's middle, not the box's left edge.
local function Status( y )
	return { w = 560, h = 40, flags = 1, x = 120 + 560 / 2, y = y, font = look.StatusFont }
end

local function Currency( x, y )
	return Text{ name = "currency", x = x, y = y, w = 40, h = 44, flags = 5,
		font = { look.FontName, 34, look.Ink }, label = "currencysymbol" }
end

local function Title( text )
	return Text{ name = "title", x = 120, y = 128, w = 560, h = 30, flags = 1,
		font = { look.FontName, 20, look.Ink }, label = text }
end

-- The shop games, in the chooser's order.
local shopGames = {
	{
		name = "pricebuilder", type = "MinigamePriceBuilder",
		window = function( T )
			return T( Common( "pricebuilder", {
				name = "pricebuilder", largeitems = true,
				item = { itemx = 260, itemy = 220 },
				maxnumbers = 3,
				number = { numbersprite = "numbers/digits", x = 340, xoffset = 60, y = 350,
					hilightsprite = "minigames/tilehilight", hilightx = -22, hilighty = -28 },
				tagnumbers = { x = 370, y = 430, xdist = 44 },
				animation = { numberstartspeed = 18, numberdeceleration = 8, numberstep = 1,
					numberflashamount = 6, numberflashdelay = 160, timestatusfade = 300,
					hintdelay = 1500, numbertotagtime = 280 },
				status = Status( 478 ),
				success = "#" .. GetString( "scene_buildsuccess" ),
				failure = "#" .. GetString( "scene_buildfailure" ),
				numbercorrect = "#" .. GetString( "scene_buildcorrect" ),
				soundnumberchange = "sounds/type1.ogg", soundcelebration = "sounds/chime.ogg",
				soundnumberrollover = "sounds/rollover.ogg", soundtagmove = "sounds/click.ogg",
				Title( "howto_pricebuilder" ),
				Window{ name = "strikes", x = 100, y = 90, w = 100, h = 20 },
				Currency( 322, 408 ),
				Button( look.RoundButton( "check", { name = "check", x = 560, y = 408,
					command = function() CheckPrice() end } ) ),
				Close(),
				GameTutorial( 4, {
					state01 = { text = "tutorial_pricebuilder", arrowx = 460, arrowy = 350 },
					state02 = { text = "tutorial_pricebuilder2", arrowx = 340, arrowy = 350 },
				} ),
			} ) )
		end,
	},
	{
		name = "priceguess", type = "MinigamePriceGuess",
		window = function( T )
			return T( Common( "priceguess", {
				name = "priceguess", largeitems = true,
				item = { x = 250, y = 220, higher = "scene_guesshigher", lower = "scene_guesslower",
					failure = "scene_guessfailure", success = "scene_guesssuccess" },
				numbers = { image = "numbers/digits", firstx = 382, secondx = 418, y = 380 },
				animation = { buttonstartspeed = 18, buttondeceleration = 8, buttonstep = 1,
					buttonflashamount = 6, buttonflashdelay = 160, timestatusfade = 300, hintdelay = 1500 },
				status = look.With( Status( 478 ), { outlinecolor = "#fff8e0", outlinewidth = 2 } ),
				scrolltimepause = 400, scrollminspeed = 60, scrollmaxspeed = 300, scrollspeeddec = 40,
				soundnumberchange = "sounds/type2.ogg", soundcelebration = "sounds/chime.ogg",
				Title( "howto_priceguess" ),
				Window{ name = "strikes", x = 100, y = 90, w = 100, h = 20 },
				Currency( 322, 358 ),
				Button( look.RoundButton( "arrowup", { name = "arrowup", x = 450, y = 330 } ) ),
				Button( look.RoundButton( "arrowdown", { name = "arrowdown", x = 450, y = 384 } ) ),
				Button( look.RoundButton( "check", { name = "check", x = 520, y = 357,
					command = function() CheckPrice() end } ) ),
				Close(),
				GameTutorial( 5, {
					state01 = { text = "tutorial_priceguess", arrowx = 468, arrowy = 354 },
					state02 = { text = "tutorial_priceguess2", arrowx = 534, arrowy = 381 },
				} ),
			} ) )
		end,
	},
	{
		name = "pricematch", type = "MinigamePriceMatch",
		window = function( T )
			return T( Common( "pricematch", {
				name = "pricematch",
				numberofrows = 4,
				row = { w = 420, h = 60, x = 190, gapy = 10, starty = 190,
					pricetag = { image = "numbers/pricetag", numbers = "numbers/digitssmall",
						numberfirstx = 52, numbersecondx = 70, numbery = 0, currencysymbol = GetString( "currencysymbol" ),
						currency = { w = 20, h = 30, flags = 5, x = 24, font = { look.FontName, 20, look.Ink } } } },
				status = Status( 500 ),
				success = GetString( "scene_matchsuccess" ),
				failure = GetString( "scene_matchfailure" ),
				numbercorrect = GetString( "scene_matchcorrect" ),
				pricetagswaptime = 400, pricetagswapxoffset = 60, shuffletime = 220, shufflemax = 6,
				timestatusfade = 300, hintdelay = 1500, tagflashamount = 6, tagflashdelay = 160,
				soundtagclick = "sounds/click.ogg", soundtaghover = "sounds/rollover.ogg",
				soundtagswap = "sounds/pageturn.ogg",
				Title( "howto_pricematch" ),
				Window{ name = "strikes", x = 100, y = 90, w = 100, h = 20 },
				Button( look.RoundButton( "check", { name = "check", x = 630, y = 276,
					command = function() CheckPrices() end } ) ),
				Close(),
				-- The lesson takes the first row's tag, then the last row's.
				GameTutorial( 6, {
					state01 = { text = "tutorial_pricematch", arrowx = 514, arrowy = 190 },
					state02 = { text = "tutorial_pricematch2", arrowx = 514, arrowy = 400 },
				} ),
			} ) )
		end,
	},
	{
		name = "sortitems", type = "MinigameSortItem",
		window = function( T )
			return T( Common( "sortitems", {
				name = "sortitems",
				maxitems = 5,
				item = { w = 100, gapx = 12, startx = 176, y = 300 },
				status = Status( 470 ),
				success = "#" .. GetString( "scene_sortsuccess" ),
				failure = "#" .. GetString( "scene_sortfailure" ),
				numbercorrect = "#" .. GetString( "scene_sortcorrect" ),
				itemswaptime = 400, itemswapyoffset = 80, shuffletime = 220, shufflemax = 6,
				timestatusfade = 300, hintdelay = 1500, itemflashamount = 6, itemflashdelay = 160,
				soundtagclick = "sounds/click.ogg", soundtaghover = "sounds/rollover.ogg",
				soundtagswap = "sounds/pageturn.ogg",
				Title( "howto_sortitems" ),
				Window{ name = "strikes", x = 100, y = 90, w = 100, h = 20 },
				Button( look.RoundButton( "check", { name = "check", x = 376, y = 346,
					command = function() CheckItems() end } ) ),
				Close(),
				GameTutorial( 7, {
					state01 = { text = "tutorial_sortitems", arrowx = 624, arrowy = 300 },
					state02 = { text = "tutorial_sortitems2", arrowx = 512, arrowy = 300 },
				} ),
			} ) )
		end,
	},
}

local games = {}
local chooser = Common( "menu", {
	name = "minigamemenu",
	-- The chooser counts no strikes: its row is kept off the board.
	strikes = { max = 1, smallx = -100, smally = -100, smallgap = 0 },
	Text{ name = "title", x = 120, y = 128, w = 560, h = 30, flags = 1,
		font = { look.FontName, 22, look.Ink }, label = "scene_choosegame" },
	Text{ name = "titleds", x = 121, y = 129, w = 560, h = 30, flags = 1,
		font = { look.FontName, 22, { 1, 1, 1, 0.5 } }, label = "scene_choosegame" },
	Close(),
} )
table.insert( games, { name = "minigamemenu", window = MinigameMenu( chooser ) } )

-- The chooser's buttons sit in a row of two by two. A game this build does
-- not know keeps its button, which then does nothing.
local spots = { { 190, 160 }, { 450, 160 }, { 190, 320 }, { 450, 320 } }
for place, game in ipairs( shopGames ) do
	local T = _G[game.type]
	local command = function() end
	if T then
		table.insert( games, { name = game.name, window = game.window( T ) } )
		local index = table.getn( games ) - 1
		command = function() MinigameSelect( index ) CloseMinigame( false ) end
	end
	local spot = spots[place]
	table.insert( chooser, Button{ name = game.name .. "button", x = spot[1], y = spot[2],
		buttongraphics = { "minigames/button_" .. game.name, "minigames/button_" .. game.name,
			"minigames/button_" .. game.name, "minigames/button_" .. game.name },
		text = game.name, font = { look.FontName, 18, look.Cream }, textyoffset = 42,
		soundenter = "sounds/rollover.ogg",
		command = command } )
end

return games
