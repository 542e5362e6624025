-- The main menu: the department store, its escalator and the title, five
-- shoppers who ride up one after another, the welcome text for the current
-- player and the three buttons.
local look = dofile( "assets/scripts/look.lua" )

MerlaMainMenu{
	name = "mainmenu", x = 0, y = 0, w = 800, h = 600,
	fade = true, fadetime = 400, music = look.Music( "menu" ), musicfadetime = 1500,
	characterinitialdelay = 500, characterdelay = 300, charactermovetime = 700, charactersounddelay = 350,
	characteryoffset = -330, charactersound = "sounds/pageturn.ogg",
	-- The texts stand above the first shopper and move with it; the area
	-- that opens the player list is where they end up.
	text = {
		x = 10, y = 290, w = 300, h = 60, rotation = 0,
		fontname = look.FontName, lineheight = 22, flags = 5,
		fontcolor = { 0.16, 0.11, 0.08, 1 }, hoverfontcolor = { 0.75, 0.1, 0.1, 1 },
		dropshadowcolor = { 1, 1, 1, 0.7 }, dropshadowoffset = 1,
		name = { x = 0, y = -155 }, profile = { x = 0, y = -128, text = "changeprofile" },
	},

	AnimatedBitmap{ name = "background", image = "mainmenu/background", x = 400, y = 300, flags = 5 },
	AnimatedBitmap{ name = "escalator", image = "mainmenu/escalator", x = 470, y = 170,
		framespeed = 120, animation = "wrap" },
	AnimatedBitmap{ name = "title", image = "title/logo", x = 400, y = 200, flags = 5 },
	-- The shoppers start below the screen and ride up by the offset.
	AnimatedBitmap{ name = "char1", image = "mainmenu/char1", x = 160, y = 790, flags = 5 },
	AnimatedBitmap{ name = "char2", image = "mainmenu/char2", x = 250, y = 800, flags = 5 },
	AnimatedBitmap{ name = "char3", image = "mainmenu/char3", x = 340, y = 810, flags = 5 },
	AnimatedBitmap{ name = "char4", image = "mainmenu/char4", x = 430, y = 800, flags = 5 },
	AnimatedBitmap{ name = "char5", image = "mainmenu/char5", x = 520, y = 790, flags = 5 },

	look.MenuButton( "play", 570, 300, "play", function()
		if GetNumUsers() == 0 and not CreatePlayer() then return end
		FadeOut( PlayScreenScript() )
	end ),
	look.MenuButton( "options", 570, 370, "options", function() DoModal( "scripts/options.lua" ) end ),
	look.MenuButton( "exit", 570, 440, "exit", function() DisplayQuitVerify() end ),
}()
SetWelcomeName()
