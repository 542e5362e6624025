-- Shop number 5: its room and the twelve items hidden in it.
dofile( "assets/scripts/scenes/scene.lua" )
BuildScene( 5 )
