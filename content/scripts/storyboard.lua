-- A story page between scenes: the page the player's progress has reached
-- (the first one for a new game). "Skip" leaves it early; the end of the
-- page leads on by itself (StoryboardComplete).
local look = dofile( "assets/scripts/look.lua" )

gStoryPanel = GetCurrentPanel()
if gStoryPanel < 1 then gStoryPanel = 1 end
Storyboard{
	name = "storyboard", x = 0, y = 0, w = 800, h = 600,
	fade = true, fadetime = 500,
	panelnumber = tostring( gStoryPanel ),
	panel = {
		introscale = 0.85, activescale = 1.3, bubbleactivealpha = 1.0, bubbleidlealpha = 0.55,
		bubbleintrotime = 250, bubbleenddelay = 500, introtime = 700, introdelay = 400, colorfadetime = 500,
		switchtime = 450, mintime = 1500, cellenddelay = 300,
	},
	speechbubblefont = look.BubbleFont,
	playlist = { timefadeout = 800, timecrossfade = 800 },
	playlisttrack = look.Music( "storyboard" ),
	playlistvolume = 0.6, playlistfadetime = 800,

	look.SmallMenuButton( "skip", 660, 540, "skip", function() LeaveStory() end ),
	-- The pause menu; the page also presses this button when the game loses
	-- the focus.
	look.SmallMenuButton( "menu", 20, 540, "menu", function()
		PausePanel()
		if DoModal( "scripts/pausemenu.lua" ) == "mainmenu" then
			StoryboardButtonPress( "SwapToModal( 'scripts/mainmenu.lua' );" )
		else
			ResumePanel()
		end
	end ),
}()
