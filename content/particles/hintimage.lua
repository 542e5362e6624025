-- Glitter around the magnifier flying to a hinted item: "dLocus" is where
-- it is, "dScale" grows the glitter as it flies.
pAge = Allocate( 1 )
pPosition:Init( dLocus + f2dRadius( fRange( Value( 4 ), Value( 30 ) ) ) )
pScale:Init( dScale )
pColor:Init( Color( 1, 1, 0.8, 1 ) )
pAge:Anim( pAge + fAge() )
pColor:Anim( fAlpha( pColor, fFade( pAge, 1, 500, 0 ) ) )
Anim( fExpire( fGreaterEqual( pAge, 500 ) ) )
SetNumParticles( 80 )
SetTexture( "particles/spark" )
SetBlendMode( kBlendAdditiveAlpha )

gActive = false
gEmitSpeedNormal = 60
gEmitSpeed = 30
local generate = NewParticleGenerator()
function Update( seconds )
	local count = generate( gEmitSpeed, seconds * 1000 )
	if gActive then CreateParticles( count ) end
end
