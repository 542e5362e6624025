// The scripting language against C++: recursive fib, a numeric for loop,
// array and string-keyed tables, string joining, short-lived small objects,
// records kept in an array and a string-keyed index (at two sizes, four
// times apart, for how the time grows with the data) and string searching.
// Each case runs once as a script (compiled once, its function called in the
// timing loop) and once as the same algorithm in C++.
// The script's first result must equal the C++ one before it is timed, so a
// broken VM is not measured as fast. Prints the script / C++ time ratio of
// every case at the end, and how much longer the records take at four
// times the size, in the script and in C++.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratioreporter.h"
#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lua.h"
#include "engine/script/vm/lualib.h"

namespace {

// One line of the text the search case scans; scripts see it as the local LINE.
const char kSentence[] = "The quick brown fox jumps over the lazy dog; 42 foxes ran past 7 hounds. ";

// A case: its size N, a chunk that returns the function to time (N and LINE
// are defined as locals ahead of it), and the same algorithm in C++.
struct Case {
  const char* name;
  int n;
  const char* script;
  double (*native)(int n);
};

double Fib(int n) { return n < 2 ? n : Fib(n - 1) + Fib(n - 2); }

// Script numbers are doubles, so the C++ sums are too; that also keeps the
// compiler from folding the loop into a closed form.
double SumLoop(int n) {
  double s = 0;
  for (int i = 1; i <= n; ++i) s += i;
  return s;
}

double ArrayFillSum(int n) {
  std::vector<double> t;
  for (int i = 1; i <= n; ++i) t.push_back(i * 2.0);
  double s = 0;
  for (int i = 0; i < n; ++i) s += t[i];
  return s;
}

double StringKeys(int n) {
  std::unordered_map<std::string, double> t;
  for (int i = 1; i <= n; ++i) t["key" + std::to_string(i)] = i;
  double s = 0;
  char key[32];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(key, sizeof(key), "key%d", i);
    s += t.at(key);
  }
  double count = 0;
  for (const auto& entry : t) {
    benchmark::DoNotOptimize(entry);
    count += 1;
  }
  return s + count;
}

double JoinParts(int n) {
  std::vector<std::string> parts;
  for (int i = 1; i <= n; ++i) parts.push_back("item" + std::to_string(i));
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) s += ',';
    s += parts[i];
  }
  return static_cast<double>(s.size());
}

// Short-lived objects: a small record and a closure over it per step, as
// game scripts make for events and callbacks.
double SmallObjects(int n) {
  struct Point {
    double x, y;
  };
  double s = 0;
  for (int i = 1; i <= n; ++i) {
    auto p = std::make_unique<Point>(Point{static_cast<double>(i), 2.0 * i});
    std::function<double()> f = [&p] { return p->x + p->y; };
    benchmark::DoNotOptimize(f);
    s += f();
  }
  return s;
}

// Records in an array and in a string-keyed index, then every record found
// again through the index and summed, as game scripts keep their objects.
double Records(int n) {
  struct Record {
    double id, x, y;
    std::string name;
  };
  std::vector<std::unique_ptr<Record>> list;
  std::unordered_map<std::string, Record*> byName;
  for (int i = 1; i <= n; ++i) {
    list.push_back(std::make_unique<Record>(Record{static_cast<double>(i), i * 0.5, i * 2.0, "r" + std::to_string(i)}));
    byName[list.back()->name] = list.back().get();
  }
  double s = 0;
  for (const auto& r : list) {
    const Record* found = byName.at(r->name);
    s += found->x + found->y;
  }
  double count = 0;
  for (const auto& entry : byName) {
    benchmark::DoNotOptimize(entry);
    count += 1;
  }
  return s + count;
}

const std::string& SearchText(int n) {
  static std::map<int, std::string> texts;
  std::string& text = texts[n];
  if (text.empty())
    for (int i = 0; i < n; ++i) text += kSentence;
  return text;
}

// Counts "fox" by repeated plain finds, then wraps every word in <>, as
// string.find and string.gsub(text, "(%w+)", "<%1>") do.
double FindReplace(int n) {
  const std::string& text = SearchText(n);
  double count = 0;
  for (size_t pos = text.find("fox"); pos != std::string::npos; pos = text.find("fox", pos + 3)) count += 1;
  std::string out;
  double words = 0;
  for (size_t i = 0; i < text.size();) {
    if (!std::isalnum(static_cast<unsigned char>(text[i]))) {
      out += text[i++];
      continue;
    }
    size_t end = i;
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) end++;
    out += '<';
    out.append(text, i, end - i);
    out += '>';
    words += 1;
    i = end;
  }
  return count + words + static_cast<double>(out.size());
}

// Records made, looked up by name and counted: run at two sizes, so the
// second shows how the language's time grows with four times the input.
constexpr const char kRecordsScript[] = R"lua(
return function()
  local list, byName = {}, {}
  for i = 1, N do
    local r = {id = i, x = i * 0.5, y = i * 2, name = "r" .. i}
    list[i] = r
    byName[r.name] = r
  end
  local s = 0
  for i = 1, N do
    local found = byName[list[i].name]
    s = s + found.x + found.y
  end
  local count = 0
  for k, v in pairs(byName) do count = count + 1 end
  return s + count
end
)lua";

const Case kCases[] = {
    {"fib", 24, R"lua(
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
return function() return fib(N) end
)lua",
     Fib},
    {"loop", 1000000, R"lua(
return function()
  local s = 0
  for i = 1, N do s = s + i end
  return s
end
)lua",
     SumLoop},
    {"array", 100000, R"lua(
return function()
  local t = {}
  for i = 1, N do t[i] = i * 2 end
  local s = 0
  for i = 1, N do s = s + t[i] end
  return s
end
)lua",
     ArrayFillSum},
    {"string_keys", 20000, R"lua(
local format = string.format
return function()
  local t = {}
  for i = 1, N do t["key" .. i] = i end
  local s = 0
  for i = 1, N do s = s + t[format("key%d", i)] end
  local count = 0
  for k, v in pairs(t) do count = count + 1 end
  return s + count
end
)lua",
     StringKeys},
    {"concat", 20000, R"lua(
local concat, strlen = table.concat, string.len
return function()
  local parts = {}
  for i = 1, N do parts[i] = "item" .. i end
  return strlen(concat(parts, ","))
end
)lua",
     JoinParts},
    {"objects", 100000, R"lua(
return function()
  local s = 0
  for i = 1, N do
    local p = {x = i, y = 2 * i}
    local f = function() return p.x + p.y end
    s = s + f()
  end
  return s
end
)lua",
     SmallObjects},
    {"records", 25000, kRecordsScript, Records},
    {"records_x4", 100000, kRecordsScript, Records},
    {"find_gsub", 500, R"lua(
local find, gsub, strlen = string.find, string.gsub, string.len
local text = string.rep(LINE, N)
return function()
  local count, pos = 0, 1
  while true do
    local s, e = find(text, "fox", pos, true)
    if not s then break end
    count = count + 1
    pos = e + 1
  end
  local out, words = gsub(text, "(%w+)", "<%1>")
  return count + words + strlen(out)
end
)lua",
     FindReplace},
};

// A state opened as the engine opens its script states, holding the case's
// compiled function at stack index 1.
class ScriptCase {
 public:
  ~ScriptCase() {
    if (L != nullptr) lua_close(L);
  }

  bool Load(const Case& c, std::string* error) {
    L = lua_open();
    if (L == nullptr) return Fail("cannot open a script state", error);
    luaopen_base(L);
    luaopen_string(L);
    luaopen_table(L);
    luaopen_math(L);
    lua_settop(L, 0);
    std::string source =
        "local N = " + std::to_string(c.n) + "\nlocal LINE = \"" + kSentence + "\"\n" + c.script;
    if (luaL_loadbuffer(L, source.data(), source.size(), c.name) != 0 || lua_pcall(L, 0, 1, 0) != 0)
      return Fail(lua_tostring(L, -1), error);
    if (!lua_isfunction(L, 1)) return Fail("the chunk did not return a function", error);
    return true;
  }

  bool Call(double* result, std::string* error) {
    lua_pushvalue(L, 1);
    if (lua_pcall(L, 0, 1, 0) != 0) return Fail(lua_tostring(L, -1), error);
    bool number = lua_type(L, -1) == LUA_TNUMBER;
    *result = lua_tonumber(L, -1);
    lua_settop(L, 1);
    return number || Fail("the function did not return a number", error);
  }

 private:
  static bool Fail(const char* message, std::string* error) {
    *error = message != nullptr ? message : "(error object is not a string)";
    return false;
  }

  lua_State* L = nullptr;
};

void RunScript(benchmark::State& state, const Case& c) {
  ScriptCase script;
  std::string error;
  double result = 0;
  if (!script.Load(c, &error) || !script.Call(&result, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  double expected = c.native(c.n);
  if (result != expected) {
    error = "script result " + std::to_string(result) + ", C++ result " + std::to_string(expected);
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    if (!script.Call(&result, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(result);
  }
}

void RunNative(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    // Hidden from the optimiser, so the call cannot be folded to a constant.
    int n = c.n;
    benchmark::DoNotOptimize(n);
    double result = c.native(n);
    benchmark::DoNotOptimize(result);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((std::string("script/") + c.name).c_str(), RunScript, c)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("cpp/") + c.name).c_str(), RunNative, c)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bool header = false;
  for (const Case& c : kCases) {
    auto script = reporter.times.find(std::string("script/") + c.name);
    auto native = reporter.times.find(std::string("cpp/") + c.name);
    if (native == reporter.times.end()) continue;
    if (!header) std::printf("\n%-12s %12s %12s %10s\n", "case", "script us", "C++ us", "script/C++");
    header = true;
    // A script that failed or gave a wrong result has no time to compare.
    if (script == reporter.times.end()) {
      std::printf("%-12s %12s %12.1f %10s\n", c.name, "failed", native->second, "-");
      continue;
    }
    std::printf("%-12s %12.1f %12.1f %10.1f\n", c.name, script->second, native->second,
                script->second / native->second);
  }
  // Four times the records should take four times as long; more is memory
  // behaviour (caches, collector work that grows faster than the input). The
  // C++ peer's growth beside it shows how much of that the machine's memory
  // hierarchy alone adds.
  auto growth = [&reporter](const char* side) {
    auto one = reporter.times.find(std::string(side) + "/records");
    auto four = reporter.times.find(std::string(side) + "/records_x4");
    if (one == reporter.times.end() || four == reporter.times.end()) return 0.0;
    return four->second / one->second;
  };
  if (double script = growth("script"); script > 0) {
    std::printf("\nrecords: 4x the input takes %.2fx the time", script);
    if (double native = growth("cpp"); native > 0) std::printf(" (C++: %.2fx)", native);
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}
