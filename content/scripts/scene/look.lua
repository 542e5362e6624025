-- What the scene screen and its minigames share of their looks: fonts,
-- button pictures, the tooltip and the summary's lines.
local look = {}

look.FontName = "fonts/default.mvec"
look.Ink = { 0.24, 0.16, 0.1, 1 }
look.Cream = { 0.98, 0.94, 0.84, 1 }

look.TutorialFont = { look.FontName, 18, look.Ink }
look.ItemTextFont = { look.FontName, 24, { 1, 0.86, 0.3, 1 } }
look.ItemTextShadow = { look.FontName, 24, { 0.2, 0.1, 0, 0.8 } }
look.TitleFont = { look.FontName, 30, look.Ink }
look.ButtonFont = { look.FontName, 18, look.Cream }
look.StatusFont = { look.FontName, 22, look.Ink }
look.BubbleFont = { look.FontName, 14, { 0.1, 0.1, 0.1, 1 } }

-- A description with the keys of `extra` over `base`.
function look.With( base, extra )
	local t = {}
	for k, v in pairs( base ) do t[k] = v end
	for k, v in pairs( extra ) do t[k] = v end
	return t
end

-- The game's buttons: a board in its four looks (normal, held down, under
-- the mouse, disabled) with a label on it, a label of the string table.
function look.SmallButton( t )
	return look.With( {
		buttongraphics = { "ui/smallbutton_normal", "ui/smallbutton_down", "ui/smallbutton_over", "ui/smallbutton_disabled" },
		font = look.ButtonFont, dropshadowoffset = 1, dropshadowcolor = { 0, 0, 0, 0.6 },
		soundenter = "sounds/rollover.ogg",
	}, t )
end

function look.BigButton( t )
	return look.With( {
		buttongraphics = { "ui/button_normal", "ui/button_down", "ui/button_over", "ui/button_disabled" },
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
