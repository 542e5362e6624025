-- The window script library: what every screen script of the game speaks.
-- Constants, the style stack, the building of windows from nested
-- description tables, the modal helpers that wait for a dialog to close and
-- hand back its result, and the message-waiting loop of the screen
-- coroutine. Everything here is global. The native side (the window script)
-- supplies GenericCreate, HandleGetMessage, PushModal and the other
-- functions called below.

LUA_PATH = "?;../?;../../?"

kHAlignLeft = 0
kHAlignCenter = 1
kHAlignRight = 2
kVAlignTop = 0
kVAlignCenter = 4
kVAlignBottom = 8

-- Button kinds.
kPush = 0
kToggle = 1
kRadio = 2

kAllLayers = -1

-- Coordinates relative to the parent: centred, and the far edge.
kCenter = 80000
kMax = 160000

kDefault = 128

kPushButtonAlignment = kHAlignCenter + kVAlignCenter
kRadioButtonAlignment = kHAlignLeft + kVAlignCenter
kToggleButtonAlignment = kHAlignCenter + kVAlignCenter

-- Message types, in the window manager's numbering.
kGeneric = 0
kCloseWindow = kGeneric + 1
kDefaultAction = kCloseWindow + 1
kButtonPress = kDefaultAction + 1
kPressAnyKey = kButtonPress + 1
kQuitNow = kPressAnyKey + 1
kModalClosed = kQuitNow + 1
kTextEditChanged = kModalClosed + 1
kCommandOnly = kTextEditChanged + 1
kSliderValChanged = kCommandOnly + 1
kSliderMouseUp = kSliderValChanged + 1
kSliderPageUp = kSliderMouseUp + 1
kSliderPageDown = kSliderPageUp + 1
kUserMessageBase = 1000

-- Keys of the game-state bus.
kCmdLine = "cmdline"
kLevel = "level"
kSubLevel = "sublevel"
kPause = "pause"
kMute = "mute"
kBreakNow = "breaknow"
kScore = "score"
kGameMode = "gamemode"
kGameOver = "gameover"
kRestartButton = "restartbutton"
kSystemMode = "systemmode"

gReturnValue = nil

-- Setting names.
kCheatMode = "cheatmode"
kComputerId = "computerid"
kInstallKey = "installkey"
kGameName = "gamename"
kGameVersion = "version"
kEncryptionKey = "encryptionkey"
kHiscoreLocalOnly = "hiscorelocal"
kHiscoreAnonymous = "hiscoreanon"

idtable = {}
gParent = {}
gCurrentDefaultStyle = {}
gCurID = 100
gBeginGroup = 0
-- Identifier strings of modals that closed while nobody waited for them.
gClosedWindows = {}
-- Filled by the native side while the screen coroutine is busy.
gCommandQueue = {}
gMessageQueue = {}
-- The argument of the last DisplayDialog.
gDialogTable = {}

-- Style parent chains longer than this are taken for cycles.
local kMaxStyleDepth = 64

-- Description building ------------------------------------------------------

function Color( r, g, b, a )
	if not a then
		return { r / 255, g / 255, b / 255, 1 }
	end
	return { r / 255, g / 255, b / 255, a / 255 }
end

function FColor( r, g, b, a )
	if not a then
		return { r, g, b, 1 }
	end
	return { r, g, b, a }
end

function Push( x )
	table.insert( gParent, 1, x )
end

function Pop()
	table.remove( gParent, 1 )
end

function DoWindow( t )
	t.beginGroup = gBeginGroup
	gBeginGroup = 0
	-- Nothing was made (an unknown type, or a window its parent refused):
	-- its children have no parent to go to, and the current window stays.
	if not GenericCreate( t ) then
		return
	end
	-- A description that fails part-way still gives its window up as the
	-- current one, so later windows are not made under it; the error goes on.
	local ok, failure = pcall( MakeDialog, t )
	PopWindow()
	if not ok then
		error( failure, 0 )
	end
end

function DoDialogCommand( i, f )
	f()
end

function MakeDialog( t )
	local style = gCurrentDefaultStyle
	if t.name and t.name ~= "" then
		SetWindowName( t.name )
	end
	table.foreachi( t, DoDialogCommand )
	typename = t.typename
	gCurrentDefaultStyle = style
	if typename then
		PostCreate( t, typename )
	end
end

function Creating( name, t )
end

function SetBeginGroup()
	gBeginGroup = 1
end

function BeginGroup()
	return function() SetBeginGroup() end
end

-- The value of a key in a description, else in the default style and up its
-- parents. A false value counts as absent.
function GetTag( t, key, inherited )
	local depth = 0
	if not inherited then
		if t[key] then
			return t[key]
		end
		t = gCurrentDefaultStyle
	end
	while type( t ) == "table" and depth <= kMaxStyleDepth do
		if t[key] then
			return t[key]
		end
		t = t.parent
		depth = depth + 1
	end
	return nil
end

function SetDefaultStyle( s )
	gCurrentDefaultStyle = s
end

function SetStyle( s )
	return function() SetDefaultStyle( s ) end
end

function AppendStyle( s )
	return function()
		-- Stacking a style on itself would make it its own parent.
		if s ~= gCurrentDefaultStyle then
			s.parent = gCurrentDefaultStyle
		end
		SetDefaultStyle( s )
	end
end

function SetFocus( name )
	RealSetFocus( name )
end

function SetDefault( x )
	return function() end
end

-- n points spread evenly inside an extent, its ends left out.
local function Spread( n, extent )
	local parts = n + 1
	local result = {}
	for i = 1, n do
		result[i] = i / parts * extent
	end
	return result
end

function DistributeX( n )
	divisor = n + 1
	d = Spread( n, gDialogWidth )
	return d
end

function DistributeY( n )
	return Spread( n, gDialogHeight )
end

function SelectLayer( n )
	return function() DoSelectLayer( n ) end
end

function Group( t )
	return function() MakeDialog( t ) end
end

function FitToChildren()
	return function() DoFitToChildren() end
end

-- Modal screens and dialogs ---------------------------------------------------

function DoModal( file )
	local id = PushModal( file )
	ReadFile( file )
	DoFitToChildren()
	WaitForCloseMessage( id )
	local result = gReturnValue
	gReturnValue = nil
	return result
end

function DoMainWindow( file )
	PushModal( file )
	local depth = GetWindowDepth()
	ReadFile( file )
	DoFitToChildren()
	while true do
		local m = WaitForMessage()
		if m then
			gLastMessage = m
			if GetWindowDepth() < depth then
				return
			end
		end
	end
end

function WaitForCloseMessage( id )
	while true do
		local m = WaitForMessage()
		if m then
			gLastMessage = m
			if m.type == kModalClosed then
				if m.name == id then
					return
				end
				gClosedWindows[m.name] = true
			end
		end
		if gClosedWindows[id] then
			gClosedWindows[id] = nil
			return
		end
	end
end

function ModalReturn( v )
	gReturnValue = v
end

function CloseWindow( v )
	PostMessage( CreateCloseMessage() )
	if v ~= nil then
		ModalReturn( v )
	end
end

function PopModal( id )
	DoPopModal( id )
end

function SwapToModal( file )
	ClearModalChildren()
	ReadFile( file )
	DoFitToChildren()
end

function DisplayDialog( t )
	local file = t[1]
	if file == nil or file == "" then
		DebugOut( "DisplayDialog called with empty script; aborting" )
		return
	end
	local id = PushModal( file )
	gDialogTable = t
	ReadFile( file )
	WaitForCloseMessage( id )
	local result = gReturnValue
	gReturnValue = nil
	return result
end

function ReadFile( file )
	return dofile( "assets/" .. file )
end

-- A movie, or an image when the movie does not start, until the time runs
-- out, a key is pressed or the splash is closed.
function DisplaySplash( movie, image, duration )
	local id = PushModal( "DisplaySplash" )
	local translate = GetTag( {}, "translate" ) or false
	local allowInput = GetTag( {}, "allowInput" ) or false
	inMovie = StartMovie( movie, translate, allowInput )
	local finish = GetTimer() + duration
	local disableAbort = GetTag( {}, "disableAbort" ) or false
	local wait = true
	if not inMovie then
		local overlay = GetTag( {}, "splashoverlay" ) or Group {}
		if not image then
			PopModal( id )
			return
		end
		MakeDialog { Bitmap { name = "splashimage", image = image, overlay } }
		UpdateWindow()
		Pause( 50 )
		UpdateWindow()
		Pause( 50 )
		wait = ImageLoaded( "splashimage" ) == true
	end
	while wait do
		local m = WaitForMessage( 1 )
		if not inMovie and GetTimer() > finish then
			break
		end
		-- A time-out brings no message.
		if m then
			if m.type == kCloseWindow then
				break
			end
			if m.type == kModalClosed then
				if m.name == id then
					break
				end
				gClosedWindows[m.name] = true
			end
			if not disableAbort and m.type == kPressAnyKey then
				break
			end
		end
		if inMovie and not IsMoviePlaying() then
			break
		end
	end
	if inMovie then
		StopMovie()
	end
	PopModal( id )
end

function CustomCreator( x )
end

-- Messages and time ------------------------------------------------------------

-- The next message: a queued one first (unless skipQueue), else one that
-- arrives before the time-out (a nil time-out ends the wait at the next
-- idle cycle). At most one command runs per call.
function WaitForMessage( timeout, skipQueue )
	if not skipQueue then
		local count = table.getn( gMessageQueue )
		if count > 0 then
			-- The queue is read newest first.
			message = table.remove( gMessageQueue, count )
			return message
		end
	end
	-- Always exactly one argument, nil included: with none the native side
	-- would stop the timer and the wait would never end by itself.
	local m, command = HandleGetMessage( timeout )
	if command then
		gYieldResult = command()
	else
		local count = table.getn( gCommandQueue )
		if count > 0 then
			command = table.remove( gCommandQueue, count )
			gYieldResult = command()
		end
	end
	message = m
	return m
end

function FlushMessages()
	while HandleGetMessage( 1 ) do
	end
	gCommandQueue = {}
	gMessageQueue = {}
end

-- Waits ms milliseconds; abortOnKey ends it early on a key press. Other
-- messages received meanwhile are queued for the screen. They are appended
-- while WaitForMessage reads the queue from its end, so after a pause they
-- come back newest first; screens rely on that order, so it stays.
function Pause( ms, abortOnKey )
	abortOnKey = abortOnKey or false
	local finish = GetTimer() + ms
	while GetTimer() < finish do
		local m = WaitForMessage( finish - GetTimer(), true )
		if m then
			if abortOnKey and m.type == kPressAnyKey then
				return
			end
			table.insert( gMessageQueue, m )
		end
	end
end

function Yield()
	coroutine.yield()
end

-- Other helpers ----------------------------------------------------------------

function GetString( key, a1, a2, a3, a4, a5 )
	return _GetString( key, a1 or "", a2 or "", a3 or "", a4 or "", a5 or "" )
end

function SetBitmap( name, image, scale )
	if scale == nil then
		scale = 1
	end
	_SetBitmap( name, image, scale )
end

function SetState( key, value )
	if value == true then
		value = 1
	elseif value == false then
		value = 0
	end
	_SetState( tostring( key ), tostring( value ) )
end

function RegisterHotkey( key, button )
	if key and button then
		_RegisterHotkey( key, button )
	end
end
