-- The in-scene menu, over the paused scene: back to the shop, or leave for
-- the map (the visit is kept and can be finished later). DoModal answers
-- "resume" or "map". The shade is translucent (alpha), so the paused room
-- below is still drawn and shows through it, dimmed once.
local look = dofile( "assets/scripts/look.lua" )

Window{
	name = "scenemenu", x = 0, y = 0, w = 800, h = 600,
	Bitmap{ name = "menushade", x = 0, y = 0, w = 800, h = 600, image = "scene/shade", alpha = true },
	Bitmap{ name = "menupanel", x = 224, y = 150, w = 360, h = 300, image = "scene/menupanel" },
	Text{ name = "menutitle", x = 224, y = 180, w = 352, h = 40, flags = 1,
		font = look.TitleFont, label = "scene_menutitle" },
	Button( look.BigButton{ name = "resume", x = 300, y = 250, text = "scene_resume",
		command = function() CloseWindow( "resume" ) end } ),
	Button( look.BigButton{ name = "tomap", x = 300, y = 330, text = "scene_tomap",
		command = function() CloseWindow( "map" ) end } ),
}()
