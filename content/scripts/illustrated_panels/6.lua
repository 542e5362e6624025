-- Story page 6: three cells side by side, each with one line.
dofile( "assets/scripts/storypage.lua" )
StoryPage( 6, {
	{ "voices/voice2.ogg", "story6_1" },
	{ "voices/voice3.ogg", "story6_2" },
	{ "voices/voice4.ogg", "story6_3" },
} )
