-- Shop number 1, the first the player visits: the guide welcomes the player
-- before the intro tutorial, and the owner thanks the first find of the
-- item the tutorial points at (the first one placed in the room).
dofile( "assets/scripts/scenes/scene.lua" )
BuildScene( 1, {
	dialogs = {
		welcome = { image = "guide", text = "scene_welcome1", sound = "voices/voice1.ogg", nextdialog = "welcome2" },
		welcome2 = { image = "owner", text = "scene_welcome2", sound = "voices/voice3.ogg" },
		firstfind = { image = "owner", text = "scene_firstfind", sound = "voices/voice3.ogg" },
		halfway = { image = "owner", text = "scene_halfway1", sound = "voices/voice3.ogg" },
		dialog_0 = { percentage = 0, name = "welcome" },
		dialog_1 = { itemprereq = "item_" .. placement[1][1].kind, name = "firstfind" },
		dialog_2 = { percentage = 0.5, name = "halfway" },
	},
} )
