-- The options: effects and music levels, full screen or window.
local look = dofile( "assets/scripts/look.lua" )

OptionsWindow{
	name = "options", x = 0, y = 0, w = 800, h = 600,
	scrim = "ui/scrim", scrimalpha = 0.7, scrimtime = 250,
	fullscreen = "fullscreen", window = "window", optionsmusic = look.Music( "menu" ),

	Bitmap{ name = "board", image = "ui/panel", x = 190, y = 140, w = 420, h = 320, alpha = true },
	look.Label( "title", 200, 150, 400, 40, "options", look.MenuTitleFont ),
	Bitmap{ name = "sfxtrack", image = "ui/slidertrack", x = 335, y = 218, w = 240, h = 24, alpha = true },
	Bitmap{ name = "musictrack", image = "ui/slidertrack", x = 335, y = 268, w = 240, h = 24, alpha = true },
	look.Label( "soundlabel", 215, 215, 120, 30, "soundvolume", look.LabelFont, kHAlignLeft + kVAlignCenter ),
	-- The knob travels inside the groove, its half width in from each end.
	-- A slider without rail pictures puts the knob's middle on its top line,
	-- so y is the groove's middle.
	Slider{ name = "sfxlevelslider", x = 335, y = 230, w = 240, h = 24, xoffset = 14,
		graphics = look.SliderLooks, soundtick = "sounds/click.ogg" },
	look.Label( "musiclabel", 215, 265, 120, 30, "musicvolume", look.LabelFont, kHAlignLeft + kVAlignCenter ),
	Slider{ name = "musiclevelslider", x = 335, y = 280, w = 240, h = 24, xoffset = 14,
		graphics = look.SliderLooks },
	look.MenuButton( "fullscreentoggle", 300, 320, "#-", function()
		ToggleFullScreen()
		SetFullScreenToggleText()
	end ),
	look.SmallMenuButton( "done", 340, 395, "ok", function()
		SaveVolumes()
		CloseWindow( "done" )
	end, { default = true, cancel = true } ),
}()
