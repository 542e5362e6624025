-- How the game's screens look and sound: fonts, button pictures, the
-- dialogs' way in and out, music, and the helpers that build descriptions
-- from them. A screen script reads it with
--   local look = dofile( "assets/scripts/look.lua" )
-- The menus and their dialogs speak in one ink, the scene and its minigames
-- in another.
local look = {}

look.FontName = "fonts/default.mvec"
look.BubbleFont = { look.FontName, 14, { 0.1, 0.1, 0.1, 1 } }

look.ButtonLooks = { "ui/button_normal", "ui/button_down", "ui/button_over", "ui/button_disabled" }
look.SmallButtonLooks = { "ui/smallbutton_normal", "ui/smallbutton_down", "ui/smallbutton_over", "ui/smallbutton_disabled" }
look.SliderLooks = { "ui/sliderknob", "ui/sliderknob", "ui/sliderknob" }

-- A description with the keys of `extra` (when given) over `base`.
function look.With( base, extra )
	local t = {}
	for k, v in pairs( base ) do t[k] = v end
	for k, v in pairs( extra or {} ) do t[k] = v end
	return t
end

-- A description with the windows of `list` added after its own.
function look.Append( t, list )
	for _, v in ipairs( list ) do table.insert( t, v ) end
	return t
end

-- Music plays in the music group; everything else is an effect.
function look.Music( name )
	return "music/" .. name .. ".ogg?group=1001"
end

-- The menus and their dialogs -------------------------------------------------

look.MenuFont = { look.FontName, 24, { 1, 1, 1, 1 } }
look.MenuFontOver = { look.FontName, 24, { 1, 0.95, 0.6, 1 } }
look.LabelFont = { look.FontName, 20, { 0.16, 0.11, 0.08, 1 } }
look.MenuTitleFont = { look.FontName, 30, { 0.16, 0.11, 0.08, 1 } }

-- The corners of the dialogs' coming and going: from far and small to
-- near and full size.
look.DialogCorners = {
	startUL = { x = -1, y = 0.3, z = 6 }, endUL = { x = -1, y = 0.75, z = 2 },
	startLL = { x = -1, y = -0.3, z = 6 }, endLL = { x = -1, y = -0.75, z = 2 },
}

-- A big green button with a label from the string table.
function look.MenuButton( name, x, y, label, command, extra )
	return Button( look.With( {
		name = name, x = x, y = y, w = 200, h = 56,
		buttongraphics = look.ButtonLooks, text = label, font = look.MenuFont, fontrollover = look.MenuFontOver,
		dropshadowoffset = 2, dropshadowcolor = { 0, 0, 0, 0.6 },
		clickyoffset = 2, soundenter = "sounds/rollover.ogg", sound = "sounds/click.ogg",
		command = command,
	}, extra ) )
end

-- A smaller button, for dialogs and the screens' corners.
function look.SmallMenuButton( name, x, y, label, command, extra )
	return Button( look.With( {
		name = name, x = x, y = y, w = 120, h = 44,
		buttongraphics = look.SmallButtonLooks, text = label, font = { look.FontName, 20, { 1, 1, 1, 1 } },
		clickyoffset = 2, soundenter = "sounds/rollover.ogg", sound = "sounds/click.ogg",
		command = command,
	}, extra ) )
end

-- A line of text: `key` names it in the string table.
function look.Label( name, x, y, w, h, key, font, flags )
	return Text{ name = name, x = x, y = y, w = w, h = h, label = key, font = font or look.LabelFont,
		flags = flags or kHAlignCenter + kVAlignCenter }
end

-- The scene and its minigames -------------------------------------------------

look.Ink = { 0.24, 0.16, 0.1, 1 }
look.Cream = { 0.98, 0.94, 0.84, 1 }

look.TutorialFont = { look.FontName, 18, look.Ink }
look.ItemTextFont = { look.FontName, 24, { 1, 0.86, 0.3, 1 } }
look.ItemTextShadow = { look.FontName, 24, { 0.2, 0.1, 0, 0.8 } }
look.TitleFont = { look.FontName, 30, look.Ink }
look.ButtonFont = { look.FontName, 18, look.Cream }
look.StatusFont = { look.FontName, 22, look.Ink }

-- The game's buttons: a board in its four looks (normal, held down, under
-- the mouse, disabled) with a label on it, a label of the string table.
function look.SmallButton( t )
	return look.With( {
		buttongraphics = look.SmallButtonLooks,
		font = look.ButtonFont, dropshadowoffset = 1, dropshadowcolor = { 0, 0, 0, 0.6 },
		soundenter = "sounds/rollover.ogg",
	}, t )
end

function look.BigButton( t )
	return look.With( {
		buttongraphics = look.ButtonLooks,
		font = { look.FontName, 22, look.Cream }, dropshadowoffset = 1, dropshadowcolor = { 0, 0, 0, 0.6 },
		soundenter = "sounds/rollover.ogg",
	}, t )
end

-- A round button with a symbol (arrowup, arrowdown, check, close).
function look.RoundButton( symbol, t )
	return look.With( {
		buttongraphics = { "ui/" .. symbol .. "_normal", "ui/" .. symbol .. "_down", "ui/" .. symbol .. "_over",
			"ui/" .. symbol .. "_disabled" },
		soundenter = "sounds/rollover.ogg",
	}, t )
end

-- The text box holds two lines of the tip's font, so the longest tip (the
-- hint meter's) is shown whole; the dark box keeps a margin around it.
look.ToolTip = {
	font = { look.FontName, 16, look.Cream }, w = 240, h = 48, borderwidth = 8, borderheight = 5,
	timeinitialwait = 400, timevisible = 4000, timefade = 200,
	minx = 10, miny = 10, maxx = 790, maxy = 590, alphascrimmax = 0.85,
}

-- A line of the level summary: flags 0 left, 1 centred, 2 right.
function look.SummaryLine( flags )
	return { flags = flags, font = look.FontName, height = 24, w = 420, h = 34,
		color = look.Ink, dropshadowoffset = 1, dropshadowcolor = { 1, 1, 1, 0.7 } }
end

return look
