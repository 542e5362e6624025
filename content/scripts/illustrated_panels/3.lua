-- Story page 3: three cells side by side, each with one line.
dofile( "assets/scripts/storypage.lua" )
StoryPage( 3, {
	{ "voices/voice4.ogg", "story3_1" },
	{ "voices/voice5.ogg", "story3_2" },
	{ "voices/voice1.ogg", "story3_3" },
} )
