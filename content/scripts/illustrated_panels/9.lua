-- Story page 9: three cells side by side, each with one line.
dofile( "assets/scripts/storypage.lua" )
StoryPage( 9, {
	{ "voices/voice5.ogg", "story9_1" },
	{ "voices/voice1.ogg", "story9_2" },
	{ "voices/voice2.ogg", "story9_3" },
} )
