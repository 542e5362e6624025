-- Story page 7: three cells side by side, each with one line.
dofile( "assets/scripts/storypage.lua" )
StoryPage( 7, {
	{ "voices/voice3.ogg", "story7_1" },
	{ "voices/voice4.ogg", "story7_2" },
	{ "voices/voice5.ogg", "story7_3" },
} )
