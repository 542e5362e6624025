-- The player list: one radio button a profile, a slider when there are
-- more profiles than buttons, and select, delete, new player and close.
local look = dofile( "assets/scripts/look.lua" )

-- How many profiles the list shows at once (the list reads this global).
kMaxProfileButtons = 5

local function PlayerButton( k )
	return Button{
		name = "button" .. k, x = 300, y = 150 + 54 * k, w = 200, h = 56, type = kRadio,
		buttongraphics = look.ButtonLooks, onalpha = 1.0, offalpha = 0.6,
		text = "#-", font = look.MenuFont, textwidth = 0.9,
	}
end

-- The profile buttons are one radio group: choosing a player switches the
-- others off. DoWindow overwrites a description's own beginGroup key, so the
-- group starts with BeginGroup() in the list before the first button.
local buttons = { BeginGroup() }
for k = 0, kMaxProfileButtons - 1 do table.insert( buttons, PlayerButton( k ) ) end

SelectPlayerWindow( look.Append( {
	name = "selectplayer", x = 0, y = 0, w = 800, h = 600,
	scrim = "ui/scrim", scrimalpha = 0.75, scrimtime = 250,

	Bitmap{ name = "board", image = "ui/playerboard", x = 100, y = 80, w = 600, h = 440, alpha = true },
	look.Label( "title", 200, 105, 400, 40, "selectplayer", look.MenuTitleFont ),
	-- A groove for the knob, which stays its half height in from the ends.
	Slider{ name = "slider", x = 530, y = 150, w = 28, h = 272, xoffset = 14, graphics = look.SliderLooks,
		railtop = "ui/railtop", railmiddle = "ui/railmiddle", railbottom = "ui/railbottom" },

	look.SmallMenuButton( "select", 136, 446, "select", function()
		SetCurrentUser( GetCurrentSelectedUser() )
		LoadProfile()
		RefreshWelcome()
		CloseWindow( "select" )
	end, { default = true } ),
	look.SmallMenuButton( "delete", 272, 446, "delete", function()
		DeleteUser( GetCurrentSelectedUser() )
		LoadProfile()
		SetSelectedPlayer()
		SetPlayerChoices()
		RefreshWelcome()
	end ),
	look.SmallMenuButton( "newplayer", 408, 446, "newplayer", function()
		if CreatePlayer() then
			SetSelectedPlayer()
			SetPlayerChoices()
		end
	end ),
	look.SmallMenuButton( "close", 544, 446, "close", function() CloseWindow( "close" ) end, { cancel = true } ),
}, buttons ) )()
