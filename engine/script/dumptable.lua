-- Text dumps of tables for debugging, written through DebugOut.

function _Internal_DumpEntry( key, value, indent )
	local pad = string.rep( " ", indent )
	if type( value ) == "table" then
		return pad .. tostring( key ) .. " -> {\n" ..
			_Internal_DumpTable( value, indent + 2 ) .. pad .. "}\n"
	end
	return pad .. tostring( key ) .. " -> " .. tostring( value ) .. "\n"
end

function _Internal_DumpTable( t, indent )
	indent = indent or 0
	if indent > 10 then
		return string.rep( " ", indent ) .. "...\n"
	end
	local parts = {}
	table.foreach( t, function( k, v )
		table.insert( parts, _Internal_DumpEntry( k, v, indent ) )
	end )
	return table.concat( parts )
end

function DumpTable( t )
	DebugOut( "Dump Table: \n" .. _Internal_DumpTable( t, 2 ) )
	_accumulated_table_data = ""
end
