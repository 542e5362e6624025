-- The burst around a found item: "dLocus" follows the item as it spins
-- away and "dCircleRadius" is its size.
pAge = Allocate( 1 )
pVelocity = Allocate( 2 )
pPosition:Init( dLocus + f2dRadius( dCircleRadius ) )
pVelocity:Init( f2dRadius( fRange( Value( 20 ), Value( 80 ) ) ) )
pScale:Init( fRange( Value( 0.5 ), Value( 1.5 ) ) )
pColor:Init( fAlpha( fPick( Vec3( 1, 0.8, 0.2 ), Vec3( 1, 1, 1 ), Vec3( 0.6, 0.9, 1 ) ), 1 ) )
pPosition:Anim( pPosition + fTimeScale( pVelocity ) )
pAge:Anim( pAge + fAge() )
pColor:Anim( fAlpha( pColor, fFade( pAge, 1, 600, 0 ) ) )
Anim( fExpire( fGreaterEqual( pAge, 600 ) ) )
SetNumParticles( 150 )
SetTexture( "particles/spark" )
SetBlendMode( kBlendAdditiveAlpha )

gActive = false
gEmitSpeedNormal = 160
gEmitSpeed = 80
local generate = NewParticleGenerator()
function Update( seconds )
	local count = generate( gEmitSpeed, seconds * 1000 )
	if gActive then CreateParticles( count ) end
end
