// What every fuzz target shares: a private folder made the current one, with
// the file layer's user, common and desktop roots inside it, and ways to hand
// the fuzzer's bytes to readers that open files by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Makes the folder and points the file layer at it; later calls do nothing.
void Init();
// The folder (absolute, no trailing '/').
const std::string& Root();

// Enters the bytes in the file map as a memory file under `name`; the entry
// is valid while the bytes are, so within one run of the target.
void MapInput(const char* name, const uint8_t* data, size_t size);
// Writes the bytes to `relative` below the folder (folders made as needed).
void WriteFile(const std::string& relative, const uint8_t* data, size_t size);

// The parts of an input cut at every kSeparator (the dictionaries list it).
inline constexpr const char* kSeparator = "\n#next#\n";
std::vector<std::string> Split(const uint8_t* data, size_t size);

// Keeps a value the target computed only to read memory from being optimised away.
inline volatile double gKept = 0;
inline void Keep(double value) { gKept = value; }

}  // namespace fuzz
