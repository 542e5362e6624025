-- The pause menu of the map and the story pages: back to the game, or to
-- the main menu. Escape and Enter go back to the game.
local look = dofile( "assets/scripts/look.lua" )

DialogWindow( look.With( {
	name = "pausedialog", image = "dialogs/dialog", transitiontime = 250,
	soundin = "sounds/open.ogg", soundout = "sounds/close.ogg",
	look.Label( "title", 130, 235, 540, 60, "paused", look.MenuTitleFont ),
	look.SmallMenuButton( "resume", 250, 310, "resume", function() WindowReturn( "resume" ) end,
		{ default = true, cancel = true } ),
	look.SmallMenuButton( "mainmenu", 430, 310, "mainmenu", function() WindowReturn( "mainmenu" ) end ),
}, look.DialogCorners ) )()
