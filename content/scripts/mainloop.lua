-- The game's start-up script. It defines the functions the program calls
-- by name and the screen flow the screens share, then returns the screen
-- coroutine: one main window whose contents the screens swap in turn,
-- starting with the splash. How the screens look is scripts/look.lua.

-- Escape on any screen asks whether to leave; the question names its modal
-- "quitverify", so that Escape there is taken as "no", not asked again.
function DisplayQuitVerify()
	if gAskingToQuit then return end
	gAskingToQuit = true
	local answer = DoModal( "scripts/quitverify.lua" )
	gAskingToQuit = false
	if answer == "yes" then
		SaveProfile()
		PostMessage( CreateNamedMessage( kQuitNow, "quit" ) )
	end
end

-- Asks for a new player's name; answers the name, or nil when the player
-- gave up. A new player starts a new game at once.
function CreatePlayer()
	local name = DoModal( "scripts/newplayer.lua" )
	if not name or not string.find( name, "%S" ) then return nil end
	CreateNewUser( name )
	LoadProfile()
	NewGame()
	RefreshWelcome()
	return name
end

-- The main menu greets the current player again after a change.
function RefreshWelcome()
	if SetWelcomeName then SetWelcomeName() end
end

-- Where "play" leads for the current player's record: a new game opens
-- with the first story page, a due page comes next, otherwise the map. A
-- finished game has told its last page: it goes to the map, whose shops
-- can be visited again.
function PlayScreenScript()
	local state = GetGameState()
	if ( state == 0 or state == 3 ) and not GetGameComplete() then
		return "SwapToModal( 'scripts/storyboard.lua' );"
	end
	return "SwapToModal( 'scripts/map.lua' );"
end

-- The scene screen's way to a story page once a scene leads to one.
function SwapWithStoryboard( id )
	SwapToModal( "scripts/storyboard.lua" )
end

-- Leaving a story page, at its end or by "skip": every page leads to the
-- map but the last, which ends the game and goes back to the main menu
-- (from there "play" opens the map, where every shop can be visited again).
function LeaveStory()
	if gStoryPanel == kLastPanel then
		SetGameComplete()
		SaveProfile()
		StoryboardButtonPress( "SwapToModal( 'scripts/mainmenu.lua' );" )
		return
	end
	StoryboardButtonPress( "SwapToModal( 'scripts/map.lua' );" )
end

-- The page has told its story.
function StoryboardComplete()
	LeaveStory()
end

-- The story's last page.
kLastPanel = 9

return function()
	DoMainWindow( "scripts/splash.lua" )
end
