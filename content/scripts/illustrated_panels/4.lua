-- Story page 4: three cells side by side, each with one line.
dofile( "assets/scripts/storypage.lua" )
StoryPage( 4, {
	{ "voices/voice5.ogg", "story4_1" },
	{ "voices/voice1.ogg", "story4_2" },
	{ "voices/voice2.ogg", "story4_3" },
} )
