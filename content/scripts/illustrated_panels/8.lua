-- Story page 8: three cells side by side, each with one line.
dofile( "assets/scripts/storypage.lua" )
StoryPage( 8, {
	{ "voices/voice4.ogg", "story8_1" },
	{ "voices/voice5.ogg", "story8_2" },
	{ "voices/voice1.ogg", "story8_3" },
} )
