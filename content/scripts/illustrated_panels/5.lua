-- Story page 5: three cells side by side, each with one line.
dofile( "assets/scripts/storypage.lua" )
StoryPage( 5, {
	{ "voices/voice1.ogg", "story5_1" },
	{ "voices/voice2.ogg", "story5_2" },
	{ "voices/voice3.ogg", "story5_3" },
} )
