-- The circle of sparks around a hinted item: "dPosition" is the item's
-- middle, "dSize" the radius of the circle. Emits while gActive is true.
pAge = Allocate( 1 )
pVelocity = Allocate( 2 )
pPosition:Init( dPosition + f2dRadius( dSize ) )
pVelocity:Init( f2dRadius( fRange( Value( 5 ), Value( 25 ) ) ) )
pScale:Init( fRange( Value( 0.6 ), Value( 1.2 ) ) )
pColor:Init( Color( 1, 0.9, 0.4, 1 ) )
pPosition:Anim( pPosition + fTimeScale( pVelocity ) )
pAge:Anim( pAge + fAge() )
pColor:Anim( fAlpha( pColor, fFade( pAge, 1, 700, 0 ) ) )
Anim( fExpire( fGreaterEqual( pAge, 700 ) ) )
SetNumParticles( 120 )
SetTexture( "particles/spark" )
SetBlendMode( kBlendAdditiveAlpha )

gActive = false
gEmitSpeedNormal = 90
gEmitSpeed = 45
local generate = NewParticleGenerator()
function Update( seconds )
	local count = generate( gEmitSpeed, seconds * 1000 )
	if gActive then CreateParticles( count ) end
end
