-- The splash: the publisher's picture, then the game's title over its
-- background with a sweep of sparks and the sound logo, then the main menu.
-- Meanwhile the main menu's pictures load.
SplashScreen{
	name = "splash", x = 0, y = 0, w = 800, h = 600,
	publisherdelay = 1500, publisherfadetime = 500,
	screendelay = 2500, screenfadetime = 800, scrimfadetime = 600,
	soundlogo = "sounds/soundlogo.ogg",
	screen1 = "title/background", screen2 = "title/logo",
	particles = { script = "particles/splash.lua", startx = -60, endx = 860, y = 300, time = 1800 },
	assets = {
		"mainmenu/background", "mainmenu/char1", "mainmenu/char2", "mainmenu/char3", "mainmenu/char4",
		"mainmenu/char5", "ui/button_normal", "ui/button_over", "ui/button_down", "ui/button_disabled",
	},
}()
