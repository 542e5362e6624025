-- Shop number 10: its room and the twelve items hidden in it.
dofile( "assets/scripts/scenes/scene.lua" )
BuildScene( 10 )
