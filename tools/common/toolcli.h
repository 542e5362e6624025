// The command line every tool shares: "--help" prints the usage and one line
// per option on stdout and exits 0; "--version" prints the build's version;
// a usage error prints its reason and the usage on stderr and exits 2; any
// other error is one line "TOOL: FILE: reason" on stderr and exit status 1.
// A tool describes itself once (ToolSpec) and never formats these itself.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tools {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct ToolOption {
  const char* name;   // "-o" or "--png"
  const char* value;  // the value's placeholder ("FILE"); null for a flag
  const char* help;   // one line
};

struct ToolSpec {
  const char* name;
  std::vector<const char*> usage;  // synopsis lines, each without the tool's name
  const char* summary;             // what the tool does, one line
  std::vector<ToolOption> options;
  std::vector<const char*> notes;  // lines printed after the options
};

// The options given (the last value wins) and the other arguments in order.
class ToolArgs {
 public:
  bool Has(const std::string& name) const { return mValues.count(name) != 0; }
  // The option's value, or null when it was not given.
  const char* Value(const std::string& name) const;
  const std::vector<std::string>& Positionals() const { return mPositionals; }

  void Set(const std::string& name, const std::string& value) { mValues[name] = value; }
  void AddPositional(const std::string& argument) { mPositionals.push_back(argument); }

 private:
  std::map<std::string, std::string> mValues;
  std::vector<std::string> mPositionals;
};

enum class ParseOutcome { kRun, kHelp, kVersion, kUsageError };

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::kRun;
  ToolArgs args;
  std::string error;  // why a usage error is one
};

// Reads argv[first..] against the spec's options. Options and arguments may
// come in any order; "--" ends the options; "-" alone is an argument; a long
// option also takes its value as "--name=value". "--help" and "--version"
// are known to every tool.
ParseResult ParseArgs(const ToolSpec& spec, int argc, char** argv, int first = 1);

// ParseArgs, then answers --help, --version and usage errors itself: true
// when the tool should run, else false with the exit status in *status.
bool ParseCommandLine(const ToolSpec& spec, int argc, char** argv, ToolArgs* args, int* status);

void PrintUsage(const ToolSpec& spec, FILE* out);
void PrintHelp(const ToolSpec& spec, FILE* out);
// "TOOL: reason", then the usage, on stderr; answers kExitUsage.
int UsageError(const ToolSpec& spec, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "TOOL: message" on stderr; answers kExitFailure.
int Fail(const ToolSpec& spec, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "TOOL: message" on stderr, for warnings that do not end the run.
void Note(const ToolSpec& spec, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The build's version, as the program's version block holds it ("1.0.0").
std::string ToolVersion();
// The product the version belongs to ("Merlafund").
std::string ToolProduct();

// Why a file cannot be read: "no such file or folder", "is a folder, not a
// file", "permission denied", or the system's text; empty when nothing is
// wrong that can be seen beforehand.
std::string FileProblem(const std::string& path);
// The system's reason for an errno value, in the same words as FileProblem.
std::string ErrnoReason(int error);

// A file as the system knows it: every name of one file (links, "./x",
// another folder's path to it) has the same identity.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId& other) const { return device == other.device && inode == other.inode; }
};
// The identity of the file `path` names, links followed; false when it names none.
bool GetFileId(const std::string& path, FileId* id);
// Whether both paths name one existing file: a tool refuses to write its
// output over its own input.
bool SameFile(const std::string& a, const std::string& b);

// A whole decimal number from `min` up; false for anything else.
bool ParseCount(const char* text, int min, int* out);

}  // namespace tools
