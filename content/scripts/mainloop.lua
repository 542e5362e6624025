-- The game's start-up script. It defines what every screen shares (fonts,
-- button looks, the dialogs opened by name) and the functions the program
-- calls by name, then returns the screen coroutine: one main window whose
-- contents the screens swap in turn, starting with the splash.

-- How many profiles the player list shows at once.
kMaxProfileButtons = 5

kFontName = 'fonts/default.mvec'
kMenuFont = { kFontName, 24, { 1, 1, 1, 1 } }
kMenuFontOver = { kFontName, 24, { 1, 0.95, 0.6, 1 } }
kLabelFont = { kFontName, 20, { 0.16, 0.11, 0.08, 1 } }
kTitleFont = { kFontName, 30, { 0.16, 0.11, 0.08, 1 } }
kBubbleFont = { kFontName, 14, { 0.1, 0.1, 0.1, 1 } }

kButtonLooks = { 'ui/button_normal', 'ui/button_down', 'ui/button_over', 'ui/button_disabled' }
kSmallButtonLooks = { 'ui/smallbutton_normal', 'ui/smallbutton_down', 'ui/smallbutton_over', 'ui/smallbutton_disabled' }
kSliderLooks = { 'ui/sliderknob', 'ui/sliderknob', 'ui/sliderknob' }

-- Music plays in the music group; everything else is an effect.
function Music( name ) return 'music/' .. name .. '.ogg?group=1001' end

-- The corners of the dialogs' coming and going: from far and small to
-- near and full size.
kDialogCorners = {
  startUL = { x = -1, y = 0.3, z = 6 }, endUL = { x = -1, y = 0.75, z = 2 },
  startLL = { x = -1, y = -0.3, z = 6 }, endLL = { x = -1, y = -0.75, z = 2 },
}

-- A description table with the keys of `extra` added.
function With( t, extra )
  for k, v in pairs( extra or {} ) do t[k] = v end
  return t
end

-- A description table with the windows of `list` added after its own.
function Append( t, list )
  for _, v in ipairs( list ) do table.insert( t, v ) end
  return t
end

-- A big green button with a label from the string table.
function MenuButton( name, x, y, label, command, extra )
  return Button( With( {
    name = name, x = x, y = y, w = 200, h = 56,
    buttongraphics = kButtonLooks, text = label, font = kMenuFont, fontrollover = kMenuFontOver,
    dropshadowoffset = 2, dropshadowcolor = { 0, 0, 0, 0.6 },
    clickyoffset = 2, soundenter = 'sounds/rollover.ogg', sound = 'sounds/click.ogg',
    command = command,
  }, extra ) )
end

-- A smaller button, for dialogs.
function SmallButton( name, x, y, label, command, extra )
  return Button( With( {
    name = name, x = x, y = y, w = 120, h = 44,
    buttongraphics = kSmallButtonLooks, text = label, font = { kFontName, 20, { 1, 1, 1, 1 } },
    clickyoffset = 2, soundenter = 'sounds/rollover.ogg', sound = 'sounds/click.ogg',
    command = command,
  }, extra ) )
end

-- A line of text: `key` names it in the string table.
function Label( name, x, y, w, h, key, font, flags )
  return Text{ name = name, x = x, y = y, w = w, h = h, label = key, font = font or kLabelFont,
               flags = flags or kHAlignCenter + kVAlignCenter }
end

-- Like DoModal, but the modal window gets `name`, so that the program can
-- tell which dialog is on top.
function DoNamedModal( name, file )
  local id = PushModal( name )
  ReadFile( file )
  DoFitToChildren()
  WaitForCloseMessage( id )
  local value = gReturnValue
  gReturnValue = nil
  return value
end

-- Escape on any screen asks whether to leave; the question itself is the
-- modal "quitverify", which takes Escape as "no".
function DisplayQuitVerify()
  if gAskingToQuit then return end
  gAskingToQuit = true
  local answer = DoNamedModal( 'quitverify', 'scripts/quitverify.lua' )
  gAskingToQuit = false
  if answer == 'yes' then
    SaveProfile()
    PostMessage( CreateNamedMessage( kQuitNow, 'quit' ) )
  end
end

-- Asks for a new player's name; answers the name, or nil when the player
-- gave up. A new player starts a new game at once.
function CreatePlayer()
  local name = DoModal( 'scripts/newplayer.lua' )
  if not name or not string.find( name, '%S' ) then return nil end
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
  SwapToModal( 'scripts/storyboard.lua' )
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
kLastPanel = 9

return function()
  DoMainWindow( 'scripts/splash.lua' )
end
