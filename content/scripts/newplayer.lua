-- A new player's name: typed into the field, confirmed with "ok" (shown
-- only while the field holds text) or Enter; names already taken and
-- names of nothing but blanks are refused. A refusal says why on the line
-- under the field and gives the keyboard back to the field (a click on
-- "ok" took it), so the player can type on at once.
local look = dofile( "assets/scripts/look.lua" )

local ReasonFont = { look.FontName, 18, { 0.62, 0.12, 0.06, 1 } }

-- Why `name` (already trimmed) cannot be taken: a string key, or nil.
local function Refusal( name )
	if name == "" then return "nameblank" end
	if IsUserNameInUse( name ) then return "nameinuse" end
	return nil
end

DialogWindow( look.With( {
	name = "newplayerdialog", image = "dialogs/dialog", transitiontime = 300,
	soundin = "sounds/open.ogg", soundout = "sounds/close.ogg",
	look.Label( "prompt", 130, 216, 540, 36, "entername", look.MenuTitleFont ),
	TextEdit{ name = "playername", x = 240, y = 254, w = 320, h = 40, label = GetString( "defaultname" ),
		font = { look.FontName, 24, { 0.1, 0.1, 0.4, 1 } }, length = 16, utf8 = true,
		clearinitial = true, enablewindow = "ok",
		sounds = { "sounds/type1.ogg", "sounds/type2.ogg", "sounds/type3.ogg" } },
	Text{ name = "namerefused", x = 130, y = 296, w = 540, h = 22, label = "", font = ReasonFont,
		flags = kHAlignCenter + kVAlignCenter },
	look.SmallMenuButton( "ok", 280, 322, "ok", function()
		local name = string.gsub( GetLabel( "playername" ), "^%s*(.-)%s*$", "%1" )
		local refusal = Refusal( name )
		if refusal then
			SetLabel( "namerefused", GetString( refusal ) )
			SetFocus( "playername" )
			return
		end
		SetLabel( "namerefused", "" )
		WindowReturn( name )
	end, { default = true } ),
	look.SmallMenuButton( "cancel", 420, 322, "cancel", function() WindowReturn( "" ) end, { cancel = true } ),
}, look.DialogCorners ) )()
SetFocus( "playername" )
-- "ok" shows once a name is typed.
EnableWindow( "ok", false )
