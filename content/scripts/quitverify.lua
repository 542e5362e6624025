-- Do you really want to leave? Escape and "no" stay, Enter and "yes" go.
DialogWindow( With( {
  name = 'quitdialog', image = 'dialogs/dialog', transitiontime = 300,
  soundin = 'sounds/open.ogg', soundout = 'sounds/close.ogg',
  Label( 'question', 130, 235, 540, 60, 'quitverify', kTitleFont ),
  SmallButton( 'yes', 250, 310, 'yes', function() WindowReturn( 'yes' ) end, { default = true } ),
  SmallButton( 'no', 430, 310, 'no', function() WindowReturn( 'no' ) end, { cancel = true } ),
}, kDialogCorners ) )()
