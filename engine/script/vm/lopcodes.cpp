// Names and operand classes of the instructions.
#include "engine/script/vm/lopcodes.h"

// Printable names and operand-class bytes for the opcodes, both indexed by OpCode, so each entry's
// position must match the enum order in lopcodes.h. The code checker reads the class bytes through
// getOpMode and testOpMode.
const char* const luaP_opnames[NUM_OPCODES] = {
    "MOVE",    "LOADK",  "LOADBOOL", "LOADNIL",  "GETUPVAL", "GETGLOBAL", "GETTABLE", "SETGLOBAL",
    "SETUPVAL", "SETTABLE", "NEWTABLE", "SELF",  "ADD",      "SUB",       "MUL",      "DIV",
    "AND",     "OR",     "SHL",      "SHR",      "POW",      "UNM",       "NOT",      "CONCAT",
    "JMP",     "EQ",     "LT",       "LE",       "TEST",     "CALL",      "TAILCALL", "RETURN",
    "FORLOOP", "TFORLOOP", "TFORPREP", "SETLIST", "SETLISTO", "CLOSE",    "CLOSURE"};

// Bits 0-1 hold the OpMode; bits 2 to 7 hold one flag each, at the positions given by OpModeMask.
#define opmode(t, b, bk, ck, sa, k, m) \
  (((t) << OpModeT) | ((b) << OpModeBreg) | ((bk) << OpModeBrk) | ((ck) << OpModeCrk) | ((sa) << OpModesetA) | ((k) << OpModeK) | (m))

// Example, the LOADK row: setA and K with iABx gives (1 << 5) | (1 << 6) | 1 = 97. Test rows such
// as EQ, LT and LE set bit 7 to mark that a jump follows.
const lu_byte luaP_opmodes[NUM_OPCODES] = {
    opmode(0, 1, 0, 0, 1, 0, iABC),
    opmode(0, 0, 0, 0, 1, 1, iABx),
    opmode(0, 0, 0, 0, 1, 0, iABC),
    opmode(0, 1, 0, 0, 1, 0, iABC),
    opmode(0, 0, 0, 0, 1, 0, iABC),
    opmode(0, 0, 0, 0, 1, 1, iABx),
    opmode(0, 1, 0, 1, 1, 0, iABC),
    opmode(0, 0, 0, 0, 0, 1, iABx),
    opmode(0, 0, 0, 0, 0, 0, iABC),
    opmode(0, 0, 1, 1, 0, 0, iABC),
    opmode(0, 0, 0, 0, 1, 0, iABC),
    opmode(0, 1, 0, 1, 1, 0, iABC),
    opmode(0, 0, 1, 1, 1, 0, iABC),
    opmode(0, 0, 1, 1, 1, 0, iABC),
    opmode(0, 0, 1, 1, 1, 0, iABC),
    opmode(0, 0, 1, 1, 1, 0, iABC),
    opmode(0, 0, 1, 1, 1, 0, iABC),
    opmode(0, 0, 1, 1, 1, 0, iABC),
    opmode(0, 0, 1, 1, 1, 0, iABC),
    opmode(0, 0, 1, 1, 1, 0, iABC),
    opmode(0, 0, 1, 1, 1, 0, iABC),
    opmode(0, 1, 0, 0, 1, 0, iABC),
    opmode(0, 1, 0, 0, 1, 0, iABC),
    opmode(0, 1, 0, 1, 1, 0, iABC),
    opmode(0, 0, 0, 0, 0, 0, iAsBx),
    opmode(1, 0, 1, 1, 0, 0, iABC),
    opmode(1, 0, 1, 1, 0, 0, iABC),
    opmode(1, 0, 1, 1, 0, 0, iABC),
    opmode(1, 1, 0, 0, 1, 0, iABC),
    opmode(0, 0, 0, 0, 0, 0, iABC),
    opmode(0, 0, 0, 0, 0, 0, iABC),
    opmode(0, 0, 0, 0, 0, 0, iABC),
    opmode(0, 0, 0, 0, 0, 0, iAsBx),
    opmode(1, 0, 0, 0, 0, 0, iABC),
    opmode(0, 0, 0, 0, 0, 0, iAsBx),
    opmode(0, 0, 0, 0, 0, 0, iABx),
    opmode(0, 0, 0, 0, 0, 0, iABx),
    opmode(0, 0, 0, 0, 0, 0, iABC),
    opmode(0, 0, 0, 0, 1, 0, iABx)
};
