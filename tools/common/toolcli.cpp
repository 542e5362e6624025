/*
 * Parses a tool's command line against its option spec, prints usage, help and version text, and
 * reports messages on stderr behind the tool's name. ParseCommandLine runs ParseArgs, which walks
 * the arguments once and ends in one outcome. A run hands the parsed arguments back. Help, version
 * and usage errors print their text, set the exit status and tell the caller to stop. The version
 * and product texts come from the running program's own version block. Small helpers explain file
 * errors, compare files by device and inode, and read bounded counts.
 */
#include "tools/common/toolcli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "oslayer/win32/module.h"
#include "oslayer/win32/version.h"

namespace tools {
namespace {

// These two never appear in spec.options: ParseArgs tests for them before any spec lookup, and
// PrintHelp lists them after the tool's own options.
const ToolOption kHelpOption{"--help", nullptr, "print this help and exit"};
const ToolOption kVersionOption{"--version", nullptr, "print the version and exit"};

const ToolOption* FindOption(const ToolSpec& spec, const std::string& name) {
  for (const ToolOption& option : spec.options) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// With value "FILE", "--out" becomes "--out FILE", the form help shows and aligns on.
std::string OptionLabel(const ToolOption& option) {
  std::string label = option.name;
  if (option.value != nullptr) label += std::string(" ") + option.value;
  return label;
}

// "TOOL: message" on stderr, after what the tool wrote to stdout so far.
void PrintLine(const ToolSpec& spec, const char* format, va_list args) {
  // Flushing stdout first keeps the message after earlier output when both streams go to one
  // terminal or file.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: ", spec.name);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

}  // namespace

const char* ToolArgs::Value(const std::string& name) const {
  auto it = mValues.find(name);
  return it == mValues.end() ? nullptr : it->second.c_str();
}

ParseResult ParseArgs(const ToolSpec& spec, int argc, char** argv, int first) {
  ParseResult result;
  bool optionsEnded = false;
  for (int i = first; i < argc; ++i) {
    std::string argument = argv[i];
    // A lone "-" and any word not starting with '-' is positional, as is every argument after
    // "--", even "--help".
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      result.args.AddPositional(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // Help and version stop parsing at once, so options after them are never checked.
    if (argument == kHelpOption.name) {
      result.outcome = ParseOutcome::kHelp;
      return result;
    }
    if (argument == kVersionOption.name) {
      result.outcome = ParseOutcome::kVersion;
      return result;
    }
    std::string name = argument;
    const char* inlineValue = nullptr;
    size_t equals = argument.find('=');
    // Only long options split at '=': "--out=a.png" gives name "--out" and value "a.png". The
    // value points into argv, so it outlives `argument`.
    if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = argument.substr(0, equals);
      inlineValue = argv[i] + equals + 1;
    }
    const ToolOption* option = FindOption(spec, name);
    if (option == nullptr) {
      result.outcome = ParseOutcome::kUsageError;
      result.error = "unknown option " + name;
      return result;
    }
    // A flag is stored with an empty value, so a caller can test for it with Value() != nullptr.
    if (option->value == nullptr) {
      if (inlineValue != nullptr) {
        result.outcome = ParseOutcome::kUsageError;
        result.error = name + " takes no value";
        return result;
      }
      result.args.Set(name, "");
    } else if (inlineValue != nullptr) {
      result.args.Set(name, inlineValue);
    } else if (i + 1 < argc) {
      // The next argument is taken whole even if it looks like an option: "--out --help" sets
      // --out to "--help".
      result.args.Set(name, argv[++i]);
    } else {
      result.outcome = ParseOutcome::kUsageError;
      result.error = name + " needs a value (" + option->value + ")";
      return result;
    }
  }
  return result;
}

bool ParseCommandLine(const ToolSpec& spec, int argc, char** argv, ToolArgs* args, int* status) {
  ParseResult result = ParseArgs(spec, argc, argv);
  switch (result.outcome) {
    case ParseOutcome::kRun:
      *args = std::move(result.args);
      return true;
    case ParseOutcome::kHelp:
      PrintHelp(spec, stdout);
      *status = kExitOk;
      return false;
    case ParseOutcome::kVersion:
      std::printf("%s (%s) %s\n", spec.name, ToolProduct().c_str(), ToolVersion().c_str());
      *status = kExitOk;
      return false;
    case ParseOutcome::kUsageError:
      *status = UsageError(spec, "%s", result.error.c_str());
      return false;
  }
  // Reached only for an outcome outside the enum; `status` is left unset.
  return false;
}

void PrintUsage(const ToolSpec& spec, FILE* out) {
  const char* lead = "usage:";
  for (const char* line : spec.usage) {
    // The first line is led by "usage:", later ones by six spaces so they line up; an empty usage
    // line prints the bare name without a trailing space.
    std::fprintf(out, "%-6s %s%s%s\n", lead, spec.name, *line ? " " : "", line);
    lead = "";
  }
}

void PrintHelp(const ToolSpec& spec, FILE* out) {
  PrintUsage(spec, out);
  std::fprintf(out, "\n%s\n\noptions:\n", spec.summary);
  std::vector<const ToolOption*> all;
  for (const ToolOption& option : spec.options) all.push_back(&option);
  all.push_back(&kHelpOption);
  all.push_back(&kVersionOption);
  size_t width = 0;
  // The longest label sets the column, so every help text starts at the same place.
  for (const ToolOption* option : all) width = std::max(width, OptionLabel(*option).size());
  for (const ToolOption* option : all)
    std::fprintf(out, "  %-*s  %s\n", static_cast<int>(width), OptionLabel(*option).c_str(), option->help);
  if (!spec.notes.empty()) std::fputc('\n', out);
  for (const char* note : spec.notes) std::fprintf(out, "%s\n", note);
}

int UsageError(const ToolSpec& spec, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintLine(spec, format, args);
  va_end(args);
  PrintUsage(spec, stderr);
  std::fprintf(stderr, "'%s --help' lists the options.\n", spec.name);
  return kExitUsage;
}

int Fail(const ToolSpec& spec, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintLine(spec, format, args);
  va_end(args);
  return kExitFailure;
}

void Note(const ToolSpec& spec, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintLine(spec, format, args);
  va_end(args);
}

namespace {

// One text of the program's version block. The tools carry the same block
// as the game, so they answer the version the game would.
std::string VersionText(const char* name) {
  char path[4096];
  win32::DWORD length = win32::GetModuleFileNameA(nullptr, path, sizeof path);
  // A length equal to the buffer size means the path was cut short, so it is not used.
  if (length == 0 || length >= sizeof path) return "unknown";
  win32::DWORD handle = 0;
  win32::DWORD size = win32::GetFileVersionInfoSizeA(path, &handle);
  std::vector<char> block(size);
  void* value = nullptr;
  win32::UINT valueLength = 0;
  // Any failure, from an empty block to a missing or empty entry, gives "unknown" rather than an
  // error.
  if (size == 0 || !win32::GetFileVersionInfoA(path, handle, size, block.data()) ||
      !win32::VerQueryValueA(block.data(), (std::string("\\StringFileInfo\\040904b0\\") + name).c_str(), &value,
                             &valueLength) ||
      valueLength == 0)
    return "unknown";
  // The text points inside `block`, so it is copied into the returned string before `block` is
  // freed.
  return static_cast<const char*>(value);
}

}  // namespace

std::string ToolVersion() { return VersionText("ProductVersion"); }

std::string ToolProduct() { return VersionText("ProductName"); }

std::string ErrnoReason(int error) {
  switch (error) {
    case ENOENT: return "no such file or folder";
    case EISDIR: return "is a folder, not a file";
    case ENOTDIR: return "a part of the path is not a folder";
    case EACCES: return "permission denied";
    default: return std::strerror(error);
  }
}

// Checks run in order: exists, is not a folder, is readable. An empty result means the file can be
// read.
std::string FileProblem(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return ErrnoReason(errno);
  if (S_ISDIR(st.st_mode)) return ErrnoReason(EISDIR);
  if (access(path.c_str(), R_OK) != 0) return ErrnoReason(errno);
  return std::string();
}

bool GetFileId(const std::string& path, FileId* id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  *id = FileId{st.st_dev, st.st_ino};
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  FileId first, second;
  return GetFileId(a, &first) && GetFileId(b, &second) && first == second;
}

// The first character must be a digit, so signs and leading spaces fail. "12x" fails on `end`. The
// cap keeps any accepted value within int, and with min 1 the text "0" fails.
bool ParseCount(const char* text, int min, int* out) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < min || value > 1000000000L) return false;
  *out = static_cast<int>(value);
  return true;
}

}  // namespace tools
