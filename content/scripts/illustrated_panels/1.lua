-- Story page 1: three cells side by side, each with one line.
dofile( "assets/scripts/storypage.lua" )
StoryPage( 1, {
	{ "voices/voice2.ogg", "story1_1" },
	{ "voices/voice3.ogg", "story1_2" },
	{ "voices/voice4.ogg", "story1_3" },
} )
