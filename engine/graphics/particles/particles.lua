-- The particle effect vocabulary: blend kinds, expression values whose
-- arithmetic records a tree for the native compiler (CompileParam), the
-- statements that add compiled expressions to the particle programs, and
-- spawning helpers. Run once in every particle script state.

kBlendNormal = 0
kBlendOpaque = 1
kBlendAdditiveAlpha = 2
kBlendSubtractive = 3
kBlendMultiplicative = 4
kBlendMode = "blendmode"

-- The metatable of expression values: trees {cmd, params} and constants.
ValueMT = {}

function CreateValue( name, args )
	return setmetatable( { cmd = name, params = args }, ValueMT )
end

-- Binary operators record their operands as they come (arg keeps n, so a
-- missing operand still counts).
local function Operator( name )
	return function( ... )
		return CreateValue( name, arg )
	end
end

local function Negate( operand )
	return CreateValue( "unm", { operand } )
end

-- Members and values share the operators; only indexing differs.
for _, mt in ipairs( { ValueMT, ParticleMemberMT } ) do
	mt.__add = Operator( "add" )
	mt.__sub = Operator( "sub" )
	mt.__mul = Operator( "mul" )
	mt.__div = Operator( "div" )
	mt.__lt = Operator( "lt" )
	mt.__le = Operator( "le" )
	mt.__unm = Negate
end

-- value[k] with a number reads one component of the computed value.
ValueMT.__index = function( value, key )
	if type( key ) == "number" then
		return CreateValue( "vindex", { value, key } )
	end
	return ValueMT[key]
end

-- member[k] with a number reads one float of the particle from the
-- member's first float on; other keys find the methods below.
ParticleMemberMT.__index = function( member, key )
	if type( key ) == "number" then
		local base, size = GetParticleMemberParts( member )
		return CreateValue( "index", { base, key } )
	end
	return ParticleMemberMT[key]
end

-- member:Init(expression): the member's value when a particle is created.
function ParticleMemberMT.Init( member, expression )
	local base, size = GetParticleMemberParts( member )
	CompileParameters( { CreateValue( "assign", { expression, base, size } ) } )
	AccumulateInitStream()
end

-- member:Anim(expression): the member's value every frame.
function ParticleMemberMT.Anim( member, expression )
	local base, size = GetParticleMemberParts( member )
	CompileParameters( { CreateValue( "assign", { expression, base, size } ) } )
	AccumulateAnimStream()
end

function fGreater( a, b )
	return fLess( b, a )
end

function fGreaterEqual( a, b )
	return fLessEqual( b, a )
end

-- Both statements go to the frame program; the member method Init is the
-- one that writes the init program.
function Init( statement )
	CompileParameters( { statement } )
	AccumulateAnimStream()
end

function Anim( statement )
	CompileParameters( { statement } )
	AccumulateAnimStream()
end

-- Compiles each entry in order; answers their widths.
function CompileParameters( list )
	local widths = {}
	table.foreachi( list, function( i, entry )
		widths[i] = CompileParam( entry )
	end )
	return widths
end

-- The effect script defines Create.
function Spawn( num )
	CreateParticles( num )
	Create()
end

function Value( x )
	return setmetatable( { x }, ValueMT )
end

function Vec2( x, y )
	return setmetatable( { x, y }, ValueMT )
end

function Vec3( x, y, z )
	return setmetatable( { x, y, z }, ValueMT )
end

function Color( r, g, b, a )
	return setmetatable( { r, g, b, a }, ValueMT )
end

function SetBlendMode( mode )
	SetRendererOption1( kBlendMode, mode )
end

-- A rate in particles per second and elapsed milliseconds give the whole
-- number of particles due now; the remainder waits for the next call.
function NewParticleGenerator()
	local counter = 0
	ParticlesPerSecond = function( pps, ms )
		counter = counter + ms
		local newParticles = math.floor( counter / 1000 * pps )
		counter = counter - math.floor( newParticles * 1000 / pps )
		return newParticles
	end
	return ParticlesPerSecond
end

-- True from the first call after the one that used the time up.
function NewTimeout( seconds )
	local duration = seconds
	return function( elapsed )
		if duration < 0 then
			return true
		end
		duration = duration - elapsed
		return false
	end
end

function SetTexture( texture )
	_SetTexture( texture )
end

function RequireVelocity()
	if not pVelocity then
		pVelocity = Allocate( 2 )
	end
end

-- The velocity grows by (0, accel) per second; the effect moves the
-- position itself.
function SetUpGravity( accel )
	RequireVelocity()
	pVelocity:Anim( pVelocity + fTimeScale( Vec2( 0, accel ) ) )
end

-- The default frame function; effects replace it with Update( seconds ).
function Update()
end

-- Effect parameters take their default value.
function GUI_Slider( default )
	return default
end

function GUI_Texture( default )
	return default
end

function GUI_Select( default )
	return default
end

function GUI_PickTexture( default )
	return default
end
