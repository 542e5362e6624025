-- A new player's name: typed into the field, confirmed with "ok" (shown
-- only while the field holds text) or Enter; names already taken and
-- names of nothing but blanks are refused.
local look = dofile( "assets/scripts/look.lua" )

DialogWindow( look.With( {
	name = "newplayerdialog", image = "dialogs/dialog", transitiontime = 300,
	soundin = "sounds/open.ogg", soundout = "sounds/close.ogg",
	look.Label( "prompt", 130, 220, 540, 36, "entername", look.MenuTitleFont ),
	TextEdit{ name = "playername", x = 240, y = 262, w = 320, h = 40, label = GetString( "defaultname" ),
		font = { look.FontName, 24, { 0.1, 0.1, 0.4, 1 } }, length = 16, utf8 = true,
		clearinitial = true, enablewindow = "ok",
		sounds = { "sounds/type1.ogg", "sounds/type2.ogg", "sounds/type3.ogg" } },
	look.SmallMenuButton( "ok", 280, 318, "ok", function()
		local name = string.gsub( GetLabel( "playername" ), "^%s*(.-)%s*$", "%1" )
		if name ~= "" and not IsUserNameInUse( name ) then WindowReturn( name ) end
	end, { default = true } ),
	look.SmallMenuButton( "cancel", 420, 318, "cancel", function() WindowReturn( "" ) end, { cancel = true } ),
}, look.DialogCorners ) )()
SetFocus( "playername" )
-- "ok" shows once a name is typed.
EnableWindow( "ok", false )
