-- The splash's sweep: sparks thrown off a point that crosses the title
-- while gActive is set; each lives a second and a half and fades.
RequireVelocity()
pAge = Allocate( 1 )
pPosition:Init( dLocus + fRange( Vec2( -12, -40 ), Vec2( 12, 40 ) ) )
pVelocity:Init( fRange( Vec2( -40, -90 ), Vec2( 40, 30 ) ) )
pAge:Init( Value( 0 ) )
pScale:Init( fRange( Value( 0.5 ), Value( 1.5 ) ) )
SetUpGravity( 60 )
pPosition:Anim( pPosition + fTimeScale( pVelocity ) )
pAge:Anim( pAge + fTimeScale( Value( 1 ) ) )
pColor:Anim( fFade( pAge, Color( 1, 0.9, 0.5, 1 ), 1.5, Color( 1, 0.6, 0.2, 0 ) ) )
Anim( fExpire( fLess( Value( 1.5 ), pAge ) ) )
SetNumParticles( 400 )
SetTexture( "particles/spark" )
SetBlendMode( kBlendAdditiveAlpha )
local rate = NewParticleGenerator()
function Update( seconds )
	if gActive then CreateParticles( rate( 200, seconds * 1000 ) ) end
end
