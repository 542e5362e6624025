-- Do you really want to leave? Only "yes" leaves; Enter, Escape and "no"
-- stay, so that no stray key ends the game.
local look = dofile( "assets/scripts/look.lua" )

-- The program takes Escape for a question to leave unless the modal on top
-- is named "quitverify": this one, which takes Escape as "no".
SetWindowName( "quitverify" )
DialogWindow( look.With( {
	name = "quitdialog", image = "dialogs/dialog", transitiontime = 300,
	soundin = "sounds/open.ogg", soundout = "sounds/close.ogg",
	look.Label( "question", 130, 235, 540, 60, "quitverify", look.MenuTitleFont ),
	look.SmallMenuButton( "yes", 250, 310, "yes", function() WindowReturn( "yes" ) end ),
	look.SmallMenuButton( "no", 430, 310, "no", function() WindowReturn( "no" ) end, { default = true, cancel = true } ),
}, look.DialogCorners ) )()
