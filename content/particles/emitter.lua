-- The emission the scene's effects share: while gActive is true, particles
-- are made at gEmitSpeed a second. The scene switches gActive and, in the
-- second system of an effect, sets gEmitSpeed to gEmitSpeedNormal.
function Emitter( normalSpeed )
	gActive = false
	gEmitSpeedNormal = normalSpeed
	gEmitSpeed = normalSpeed / 2
	local generate = NewParticleGenerator()
	function Update( seconds )
		local count = generate( gEmitSpeed, seconds * 1000 )
		if gActive then CreateParticles( count ) end
	end
end
