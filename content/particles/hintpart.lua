-- The trail of a hint part flying from a quick find into a meter, and of a
-- won minigame's reward flying into its meter: "dLocus" is where it is.
pAge = Allocate( 1 )
pPosition:Init( dLocus + f2dRadius( fRange( Value( 0 ), Value( 6 ) ) ) )
pScale:Init( fRange( Value( 0.5 ), Value( 1 ) ) )
pColor:Init( Color( 0.5, 0.85, 1, 1 ) )
pAge:Anim( pAge + fAge() )
pColor:Anim( fAlpha( pColor, fFade( pAge, 1, 400, 0 ) ) )
Anim( fExpire( fGreaterEqual( pAge, 400 ) ) )
SetNumParticles( 60 )
SetTexture( "particles/spark" )
SetBlendMode( kBlendAdditiveAlpha )

dofile( "assets/particles/emitter.lua" )
Emitter( 120 )
