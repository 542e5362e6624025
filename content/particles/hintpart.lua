-- The trail of a hint part flying from a quick find into a meter: "dLocus"
-- is the part's place.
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

gActive = false
gEmitSpeedNormal = 120
gEmitSpeed = 60
local generate = NewParticleGenerator()
function Update( seconds )
	local count = generate( gEmitSpeed, seconds * 1000 )
	if gActive then CreateParticles( count ) end
end
