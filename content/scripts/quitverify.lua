-- Do you really want to leave? Only "yes" leaves; Enter, Escape and "no"
-- stay, so that no stray key ends the game.
DialogWindow( With( {
  name = 'quitdialog', image = 'dialogs/dialog', transitiontime = 300,
  soundin = 'sounds/open.ogg', soundout = 'sounds/close.ogg',
  Label( 'question', 130, 235, 540, 60, 'quitverify', kTitleFont ),
  SmallButton( 'yes', 250, 310, 'yes', function() WindowReturn( 'yes' ) end ),
  SmallButton( 'no', 430, 310, 'no', function() WindowReturn( 'no' ) end, { default = true, cancel = true } ),
}, kDialogCorners ) )()
