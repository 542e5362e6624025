-- Story page 2: three cells side by side, each with one line.
dofile( "assets/scripts/storypage.lua" )
StoryPage( 2, {
	{ "voices/voice3.ogg", "story2_1" },
	{ "voices/voice4.ogg", "story2_2" },
	{ "voices/voice5.ogg", "story2_3" },
} )
