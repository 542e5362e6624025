// Small system services: the machine identifier, GUIDs, version tests and two
// text helpers.
#pragma once

#include "engine/platform/str.h"

// A 16-character identifier of the machine, made from the first network
// adapter's address (random when there is none): even positions lie in
// 0x40..0x5F, odd positions in 'B'..'P'.
TStr MakeMachineId();
// The identifier's mixing step over an 8-byte key.
TStr MachineIdFromKey(const unsigned char key[8]);

// A new random GUID's 16 bytes in their memory order.
void CreateGuid(unsigned char out[16]);

// Windows version tests over GetVersion, computed once: XP is 5.1 (or any
// later 5.x), Vista 6.0.
bool IsXpOrLater();
bool IsVistaOrLater();
// The same tests over a GetVersion value (low byte major, next byte minor).
bool IsXpOrLaterVersion(unsigned version);
bool IsVistaOrLaterVersion(unsigned version);

// True when no byte is 0xC0 or above (ASCII and UTF-8 continuation bytes).
bool IsPlainText(TStr text);
// Two upper-case hexadecimal digits per byte, high nibble first.
TStr BytesToHex(const unsigned char* bytes, int count);
