-- The cursor's trail of little currency symbols: while the mouse moves,
-- symbols drop from the pointer, drift and fade within a second.
RequireVelocity()
pAge = Allocate( 1 )
pPosition:Init( dMouse + Vec2( 8, 12 ) )
pVelocity:Init( fRange( Vec2( -25, -10 ), Vec2( 25, 20 ) ) )
pAge:Init( Value( 0 ) )
pScale:Init( fRandom( Value( 0.4 ), 2, Value( 0.6 ), 1 ) )
SetUpGravity( 80 )
pPosition:Anim( pPosition + fTimeScale( pVelocity ) )
pAge:Anim( pAge + fTimeScale( Value( 1 ) ) )
pColor:Anim( fFade( pAge, Color( 1, 0.85, 0.3, 0.9 ), 1, Color( 1, 0.85, 0.3, 0 ) ) )
Anim( fExpire( fLess( Value( 1 ), pAge ) ) )
SetNumParticles( 60 )
function Update( seconds )
	if gActive then CreateParticles( 1 ) end
	gActive = false
end
