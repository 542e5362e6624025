-- The pause menu of the map and the story pages: back to the game, or to
-- the main menu. Escape and Enter go back to the game.
DialogWindow( With( {
  name = 'pausedialog', image = 'dialogs/dialog', transitiontime = 250,
  soundin = 'sounds/open.ogg', soundout = 'sounds/close.ogg',
  Label( 'title', 130, 235, 540, 60, 'paused', kTitleFont ),
  SmallButton( 'resume', 250, 310, 'resume', function() WindowReturn( 'resume' ) end,
               { default = true, cancel = true } ),
  SmallButton( 'mainmenu', 430, 310, 'mainmenu', function() WindowReturn( 'mainmenu' ) end ),
}, kDialogCorners ) )()
