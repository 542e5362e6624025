// Source text through load and protected call: the dialect's changes and
// their exact error texts, as a table of {source, expected output or error}.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/vm/lstate.h"
#include "engine/script/vm/vmtest_testutil.h"

namespace {

struct Case {
  const char* source;
  const char* output;  // expected `out' text when error is empty
  const char* error;   // expected "<status>: <message>", or "" for success
};

void RunCase(const Case& c, int stress) {
  vmtest::Vm vm;
  G(vm.L)->gcstress = stress;
  std::string err = vm.Run(c.source);
  EXPECT_EQ(err, c.error) << "source: " << c.source << " stress: " << stress;
  if (err.empty()) {
    EXPECT_EQ(vm.output, c.output) << "source: " << c.source << " stress: " << stress;
  }
}

// Each case runs twice: normally and with a collection at every allocation
// point, so that values the collector cannot reach show up.
void RunCases(const std::vector<Case>& cases) {
  for (int stress = 0; stress < 2; stress++) {
    for (const Case& c : cases) RunCase(c, stress);
  }
}

}  // namespace

TEST(VmDialect, ValuesAndConversions) {
  RunCases({
      {"out(type(L'a'), type(L\"a\"))", "", "1: test:1: attempt to call global `L' (a nil value)"},
      {"out(type(L\"a\"), type(\"a\"))", "wstring\tstring\n", ""},
      {"local t = {} t[L\"a\"] = 1 t.a = 2 out(t[L\"a\"], t.a, L\"a\" == \"a\", L\"a\" == L\"a\")", "1\t2\tfalse\ttrue\n", ""},
      {"out(L\"12 \" + 1, \" 12\" + 1)", "13\t13\n", ""},
      {"out(L\" 12\" + 1)", "", "1: test:1: attempt to perform arithmetic on a wstring value"},
      {"out(L\"1e2\" + 0, L\".\" + 0, L\"-\" + 0, L\"0x1.8p1\" + 0, L\"0x1F\" + 0, L\"0xff.8\" + 0)", "100\t0\t0\t3\t31\t255.5\n", ""},
      {"out(L\"0x10p2\" + 0)", "", "1: test:1: attempt to perform arithmetic on a wstring value"},
      {"out(\"0x1F\" + 0)", "", "1: test:1: attempt to perform arithmetic on a string value"},
      {"out(\"inf\" + 0)", "", "1: test:1: attempt to perform arithmetic on a string value"},
      {"out(\"nan\" + 0)", "", "1: test:1: attempt to perform arithmetic on a string value"},
      {"out(\" 1e2 \" + 0, \"-.5\" + 0)", "100\t-0.5\n", ""},
      {"out(L\"0e99999\" + 0, L\"1e-99999\" + 0, L\"-2e1\" + 0, L\"+3.\" + 0, L\"0x.8\" + 0)", "0\t0\t-20\t3\t0.5\n", ""},
  });
}

TEST(VmDialect, BitOperatorsAndExclusiveOr) {
  RunCases({
      {"out(0xFFFFFFFF & 0xF0, -1 & 0xFF, 1 << 31, 1 << 32, -1 >> 28, 2.9 | 0, -2.9 | 0)",
       "240\t255\t2147483648\t1\t15\t2\t4294967294\n", ""},
      {"local x = 77 out(2 ^ 3, x ^ x, 1e300 | 0, -1e300 & 1, (0/0) | 0)", "1\t0\t0\t0\t0\n", ""},
      {"out(\"5\" & 1)", "", "1: test:1: attempt to perform arithmetic on a number value"},
      {"local s = \"5\" out(1 | s)", "", "1: test:1: attempt to perform arithmetic on local `s' (a string value)"},
      {"out(\"2\" ^ \"3\")", "", "1: test:1: `__pow' (`^' operator) is not a function"},
      {"__pow = function(a, b) return a * 100 + b end out(\"2\" ^ \"3\", 2 ^ \"3\")", "203\t203\n", ""},
      {"out(1 + 2 & 3, 6 & 3 * 2, 2 * 3 & 6, -1 & 3, 1 | 2 & 3, 2 ^ 3 ^ 1, 1 << 2 + 1)", "3\t4\t4\t3\t3\t0\t5\n", ""},
  });
}

TEST(VmDialect, ConcatenationModes) {
  RunCases({
      {"out(\"a\" .. 1, L\"a\" .. 1, 1 .. L\"b\", 1 .. 2 .. \"\")", "a1\tL\"a1\"\tL\"1b\"\t12\n", ""},
      {"out(\"a\" .. L\"b\")", "", "1: test:1: attempt to concatenate a wstring value"},
      {"out(L\"a\" .. \"b\")", "", "1: test:1: attempt to concatenate a wstring value"},
      {"local t = {} out(\"a\" .. t)", "", "1: test:1: attempt to concatenate local `t' (a table value)"},
      {"local t = setmt({}, {__concat = function(a, b) return \"cat\" end}) out(t .. \"x\", t .. 1)", "cat\tcat\n", ""},
      {"local t = setmt({}, {__concat = function(a, b) return \"cat\" end}) out(\"x\" .. t)", "",
       "1: test:1: attempt to concatenate local `t' (a table value)"},
  });
}

TEST(VmDialect, PerTypeMetatables) {
  RunCases({
      {"out((5).x, (\"s\").len)", "nil\tnil\n", ""},
      {"(true)[1] = 2 out((false)[1], (1)[1])", "2\tnil\n", ""},
      {"settypemt(4, {__index = {up = function(s) return s .. \"!\" end}}) out((\"x\"):up())", "", "1: test:1: attempt to call method `up' (a nil value)"},
      {"local T = {} settypemt(4, T) T.up = function(s) return s .. \"!\" end out((\"x\"):up())", "x!\n", ""},
      {"local t = setmt({}, {__add = function(a, b) return 7 end}) out(t + 1)", "7\n", ""},
      {"local t = setmt({}, {__add = function(a, b) return 7 end}) out(1 + t)", "",
       "1: test:1: attempt to perform arithmetic on local `t' (a table value)"},
      {"out(true < false)", "", "1: test:1: attempt to call a table value"},
      {"out(1 < \"x\")", "", "1: test:1: attempt to compare number with string"},
      {"out({} < {})", "", "1: test:1: attempt to compare two table values"},
      {"local t = setmt({}, {__index = function(t, k) return k .. \"?\" end}) out(t.a, rawget)", "a?\tnil\n", ""},
      {"local a = setmt({}, {}) out(a.x)", "nil\n", ""},
  });
}

TEST(VmDialect, Lexer) {
  RunCases({
      {"out(0x1F, 0x1f, 0xFFFFFFFF, 0xg)", "31\t31\t4294967295\t0\n", ""},
      {"out(0x123456789)", "", "3: test:1: `)' expected near `9'"},
      {"out(0X1)", "", "3: test:1: `)' expected near `X1'"},
      {"out(\"\\x41\\x4\" == \"A\\4\", \"\\xg\" == \"xg\", \"\\65\\066\")", "true\ttrue\tAB\n", ""},
      {"out(L\"\\x263A\\x41z\", L\"\\xg\", L\"a\\tb\")", "L\"\\u263AAz\"\tL\"xg\"\tL\"a\\u0009b\"\n", ""},
      {"out(\"\\256\")", "", "3: test:1: escape sequence too large near `\"'"},
      {"out(L\"\\256\")", "", "3: test:1: escape sequence too large near `\"'"},
      {"local L = out L'x'", "x\n", ""},
      {"local a = 1 out(a<<2)", "4\n", ""},
      {"local a = 1 out(a< <2)", "", "3: test:1: unexpected symbol near `<'"},
      {"out(1) \xff", "", "3: test:1: invalid wide char near `char(255)'"},
      {"out(1) \x01", "", "3: test:1: invalid control char near `char(1)'"},
      {"local continue = 1", "", "3: test:1: <name> expected near `continue'"},
      {"out(1e)", "", "3: test:1: malformed number near `1e'"},
      {"out(3..2)", "", "3: test:1: ambiguous syntax (decimal point x string concatenation) near `3..'"},
      {"out(\"abc", "", "3: test:1: unfinished string near `<eof>'"},
      {"out(\"ab\ncd\")", "", "3: test:1: unfinished string near `\"ab'"},
      {"out([[\nab\ncd]])", "ab\ncd\n", ""},
      {"x = [[abc", "", "3: test:1: unfinished long string near `<eof>'"},
      {"--[[ comment", "", "3: test:1: unfinished long comment near `<eof>'"},
      {"#!/bin/sh\nout(1)", "1\n", ""},
      {"out(.5, 1.5e1, 3.)", "0.5\t15\t3\n", ""},
  });
}

TEST(VmDialect, BreakAndContinue) {
  RunCases({
      {"for i=1,3 do for j=1,3 do if j==2 then break 2 end out(i,j) end end out('done')", "1\t1\ndone\n", ""},
      {"while true do while true do break 3 end end", "", "3: test:1: no loop to break near `end'"},
      {"do continue end", "", "3: test:1: no loop to continue near `end'"},
      {"local i = 0 while i < 5 do i = i + 1 if i == 3 then continue end out(i) end", "1\n2\n4\n5\n", ""},
      {"local i = 0 repeat i = i + 1 if i < 3 then continue end out(i) until i >= 4", "3\n4\n", ""},
      {"local i = 0 repeat i = i + 1 continue until i == 2 out(i)", "2\n", ""},
      {"for i = 1, 5 do if i == 2 or i == 4 then continue end out(i) end", "1\n3\n5\n", ""},
      {"for i=1,3 do for j=1,3 do if j == 2 then continue 2 end out(i, j) end end", "1\t1\n2\t1\n3\t1\n", ""},
      {"local function it(s, i) if i < 3 then return i + 1 end end for i in it, nil, 0 do if i == 2 then continue end out(i) end",
       "1\n3\n", ""},
      {"while true do break 0 end", "", "3: test:1: loop block number out of range near `0'"},
      {"while true do break 101 end", "", "3: test:1: loop block number out of range near `101'"},
      {"while true do continue 1.5 end", "", "3: test:1: loop block number must be integer near `1.5'"},
      {"while true do break out(1) end", "", "3: test:1: `end' expected near `out'"},
      {"local i = 0 while i < 3 do i = i + 1 for j = 1, 2 do if i == 2 then break 2 end end out(i) end", "1\n", ""},
  });
}

// `continue' closes the locals of the iteration it leaves: closures made in
// different iterations do not share a variable.
TEST(VmDialect, ContinueClosesCapturedLocals) {
  RunCases({
      {"local fs = {} local i = 0\n"
       "while i < 3 do i = i + 1 local v = i fs[i] = function() return v end continue end\n"
       "out(fs[1](), fs[2](), fs[3]())",
       "1\t2\t3\n", ""},
      {"local fs = {}\n"
       "for i = 1, 3 do local v = i * 10 fs[i] = function() return v end if i < 9 then continue end end\n"
       "out(fs[1](), fs[2](), fs[3]())",
       "10\t20\t30\n", ""},
      {"local fs = {} local n = 0\n"
       "for i = 1, 2 do for j = 1, 2 do local v = i .. j n = n + 1 fs[n] = function() return v end continue 2 end end\n"
       "out(fs[1](), fs[2]())",
       "11\t21\n", ""},
      {"local fs = {} local n = 0\n"
       "repeat n = n + 1 local v = n fs[n] = function() return v end if n < 3 then continue end until n == 3\n"
       "out(fs[1](), fs[2](), fs[3]())",
       "1\t2\t3\n", ""},
      // The capture comes after the jump in the text but runs before it, in
      // an earlier turn of the inner loop.
      {"local fs = {}\n"
       "for i = 1, 3 do local v = i for j = 1, 2 do if j == 2 then continue 2 end fs[i] = function() return v end end end\n"
       "out(fs[1](), fs[2](), fs[3]())",
       "1\t2\t3\n", ""},
      {"local f\n"
       "while true do local v = 1 for j = 1, 2 do if j == 2 then break 2 end f = function() return v end end end\n"
       "local w = 99 out(f(), w)",
       "1\t99\n", ""},
      {"local fs = {} local i = 0\n"
       "while i < 2 do i = i + 1 local v = i * 10 repeat local k = 0 while true do k = k + 1\n"
       "  if k == 2 then continue 3 end fs[i] = function() return v + k end end until true end\n"
       "out(fs[1](), fs[2]())",
       "12\t22\n", ""},
  });
}

TEST(VmDialect, ConstructorsAndWideCalls) {
  RunCases({
      {"local t = {&10 &20 1, 2} out(t[1], t[2])", "1\t2\n", ""},
      {"local t = {&4, a = 1} out(t.a)", "1\n", ""},
      {"local t = {& x}", "", "3: test:1: size expected following & (line 1) near `x'"},
      {"local x = 6 local t = {x & 3, [x & 1] = 5} out(t[1], t[0])", "2\t5\n", ""},
      {"out L\"hi\"", "L\"hi\"\n", ""},
      {"local t = {} function t:f(a) return a end out(t:f L\"w\")", "L\"w\"\n", ""},
  });
}

TEST(VmDialect, RunTimeErrorTexts) {
  RunCases({
      {"local x\n\nout(x.y)", "", "1: test:3: attempt to index local `x' (a nil value)"},
      {"local w = L\"a\" w()", "", "1: test:1: attempt to call local `w' (a wstring value)"},
      {"foo()", "", "1: test:1: attempt to call global `foo' (a nil value)"},
      {"local t = {} t.a.b = 1", "", "1: test:1: attempt to index field `a' (a nil value)"},
      {"local t = {} t:m()", "", "1: test:1: attempt to call method `m' (a nil value)"},
      {"for i = 1, \"x\" do end", "", "1: test:1: `for' limit must be a number"},
      {"for i = 1, 2, {} do end", "", "1: test:1: attempt to perform arithmetic on a table value"},
      {"local t = {} t[nil] = 1", "", "1: test:1: table index is nil"},
      {"error(\"boom\")", "", "1: boom"},
      {"out(pcall(function() local a = nil; return a.b end))", "false\ttest:1: attempt to index local `a' (a nil value)\n", ""},
      {"local t = setmt({}, {}) setmt(t, {__index = t}) out(t.x)", "", "1: test:1: loop in gettable"},
      {"local function f() return f() end", "", ""},
      {"local function r(n) if n == 0 then return 0 end return 1 + r(n - 1) end out(r(5000))", "", "1: test:1: stack overflow"},
  });
}

// Chunk names in messages: "=name" as is, "@file" with its start cut to fit,
// source text as [string "..."] cut at its first line or its length limit;
// run-time errors allow 60 characters, syntax errors 80.
TEST(VmDialect, ChunkNamesInMessages) {
  const std::string path = "@" + std::string(30, 'd') + "/" + std::string(40, 'f') + ".lua";
  const std::string longsrc = "x = y.z" + std::string(70, ' ');
  struct NameCase {
    std::string source;
    std::string name;
    std::string error;
  };
  const NameCase cases[] = {
      {"x = y.z", "=game", "1: game:1: attempt to index global `y' (a nil value)"},
      {"x = y.z", "@main.lua", "1: main.lua:1: attempt to index global `y' (a nil value)"},
      {"x = y.z", path, "1: ..." + path.substr(path.size() - 52) + ":1: attempt to index global `y' (a nil value)"},
      {"x = y.z", path.substr(0, 53), "1: " + path.substr(1, 52) + ":1: attempt to index global `y' (a nil value)"},
      {"x = 1 +", path, "3: ..." + path.substr(path.size() - 72) + ":1: unexpected symbol near `<eof>'"},
      {"x = y.z", "x = y.z", "1: [string \"x = y.z\"]:1: attempt to index global `y' (a nil value)"},
      {"\nx = y.z", "\nx = y.z", "1: [string \"...\"]:2: attempt to index global `y' (a nil value)"},
      {"x = 1\ny = y.z", "x = 1\ny = y.z", "1: [string \"x = 1...\"]:2: attempt to index global `y' (a nil value)"},
      {longsrc, longsrc, "1: [string \"" + longsrc.substr(0, 43) + "...\"]:1: attempt to index global `y' (a nil value)"},
      {longsrc + " +", longsrc + " +", "3: [string \"" + longsrc.substr(0, 63) + "...\"]:1: unexpected symbol near `<eof>'"},
      {"x = y.z", "=" + std::string(70, 'n'), "1: " + std::string(59, 'n') + ":1: attempt to index global `y' (a nil value)"},
  };
  for (const NameCase& c : cases) {
    vmtest::Vm vm;
    EXPECT_EQ(vm.Run(c.source, c.name.c_str()), c.error) << "chunk name: " << c.name;
  }
}

TEST(VmDialect, PlainLuaPrograms) {
  RunCases({
      {"local function f(...) return arg.n, arg[1], arg[3] end out(f(4, 5, 6))", "3\t4\t6\n", ""},
      {"local a, b, c = (function() return 1, 2, 3 end)() out(a, b, c)", "1\t2\t3\n", ""},
      {"local function t(n) if n == 0 then return 'ok' end return t(n - 1) end out(t(100000))", "ok\n", ""},
      {"local s = '' for i = 1, 5 do s = s .. i end out(s)", "12345\n", ""},
      {"local t = {1, 2, 3, n = 7, [10] = 'x'} out(t[3], t.n, t[10])", "3\t7\tx\n", ""},
      {"local a = {} local b = a a.x = 1 out(b.x, a == b, a ~= {})", "1\ttrue\ttrue\n", ""},
      {"local x = 1 local function g() x = x + 1 return x end g() g() out(x)", "3\n", ""},
      {"out(not nil, not 0, nil and 1, false or 2, 1 and 2)", "true\tfalse\tnil\t2\t2\n", ""},
      {"local t = setmt({}, {__call = function(self, a) return a * 2 end}) out(t(21))", "42\n", ""},
      {"local t = setmt({}, {__newindex = function(t, k, v) out('set', k, v) end}) t.a = 1 out(t.a)", "set\ta\t1\nnil\n", ""},
      {"local t = setmt({}, {__eq = function() return true end}) local u = setmt({}, getmetatable or {}) out(t == t)", "true\n", ""},
      {"local big = {} for i = 1, 1000 do big[i] = i end local s = 0 for i = 1, 1000 do s = s + big[i] end out(s)", "500500\n", ""},
      {"local t = {} t[1.5] = 'a' t[-1] = 'b' t[2-1] = 'c' out(t[1.5], t[-1], t[1])", "a\tb\tc\n", ""},
      {"local a = {10, 20} local i = 1 a[i], i = i, a[i] out(a[1], a[2], i)", "1\t20\t10\n", ""},
      {"local function outer() local x = 1 return function() return function() x = x + 1 return x end end end\n"
       "local f = outer()() f() out(f())", "3\n", ""},
      {"local a, b = 2, nil local r = a < 3 local s = not (a == 3) local u = a > 1 and b or 'd' out(r, s, u, a <= 1 or a >= 2)",
       "true\ttrue\td\ttrue\n", ""},
      {"out([[a[[b]]c]], \"\\\"q\\\"\", 'it\\'s', \"tab\\tx\")", "a[[b]]c\t\"q\"\tit's\ttab\tx\n", ""},
      {"for i = 3, 1, -1 do out(i) end for x = 0, 1, 0.5 do out(x) end", "3\n2\n1\n0\n0.5\n1\n", ""},
      {"local a, b, c, n = true, false, true, 0 while a and b or c do n = n + 1 if n == 3 then c = false end end out(n)", "3\n", ""},
      {"local n = 0 repeat n = n + 1 if n == 4 then break end until false out(n)", "4\n", ""},
      {"local o = {v = 5} function o:get(k) return self.v * k end function o.static(x) return x end out(o:get(2), o.static(7))",
       "10\t7\n", ""},
      {"local function f(...) return arg.n, arg[2] end local function g(...) return f(unpack or 1, nil, 3) end out(g())",
       "3\tnil\n", ""},
      {"local function fact(n) if n <= 1 then return 1 else return n * fact(n - 1) end end out(fact(10))", "3628800\n", ""},
      {"local x = 0 if x then x = 1 elseif x == 1 then x = 2 else x = 3 end out(x)", "1\n", ""},
      {"local t = {n = 0} local function add(...) for i = 1, arg.n do t.n = t.n + arg[i] end end add(1, 2, 3) out(t.n)", "6\n", ""},
      {"local s = 'x' for i = 1, 3 do local s = s .. i out(s) end out(s)", "x1\nx2\nx3\nx\n", ""},
      {"local a = {} a.b = {} a.b.c = function(self) return self == a.b end out(a.b:c(), a.b.c(a))", "true\tfalse\n", ""},
      {"local t = {f = function(...) return arg.n end} out(t.f(), t.f(nil, nil), (t.f(1, 2)))", "0\t2\t2\n", ""},
      {"local function mr() return 1, 2, 3 end local t = {mr(), mr()} out(t[1], t[2], t[4], t[5])", "1\t1\t3\tnil\n", ""},
      {"local t = {} for i = 1, 100 do t[i] = i end local c = 0 for i = 100, 1, -1 do if t[i] ~= i then c = c + 1 end end out(c)",
       "0\n", ""},
  });
}

TEST(VmDialect, CompilerLimits) {
  std::string locals, upvalues, nesting, args, params, condition;
  for (int i = 0; i < 201; i++) locals += "local a" + std::to_string(i) + "\n";
  for (int i = 0; i < 33; i++) upvalues += "local u" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  upvalues += "local function f() return u0";
  for (int i = 1; i < 33; i++) upvalues += "+u" + std::to_string(i);
  upvalues += " end";
  nesting = "x = " + std::string(201, '(') + "1" + std::string(201, ')');
  args = "f(1";
  for (int i = 1; i < 260; i++) args += ",1";
  args += ")";
  params = "local function f(p0";
  for (int i = 1; i < 101; i++) params += ",p" + std::to_string(i);
  params += ") end";
  condition = "while ";
  for (int i = 0; i < 60; i++) condition += "a" + std::to_string(i) + " and ";
  condition += "true do end";
  std::string fine = "local function f(p0";
  for (int i = 1; i < 100; i++) fine += ",p" + std::to_string(i);
  fine += ") return p99 end out(f())";
  RunCases({
      {locals.c_str(), "", "3: test:202: too many local variables (limit=200) near `<eof>'"},
      {upvalues.c_str(), "", "3: test:34: too many upvalues (limit=32) near `end'"},
      {nesting.c_str(), "", "3: test:1: too many syntax levels near `('"},
      {args.c_str(), "", "3: test:1: function or expression too complex near `1'"},
      {params.c_str(), "", "3: test:1: too many parameters (limit=100) near `)'"},
      {condition.c_str(), "", "3: test:1: `while' condition too complex near `do'"},
      {fine.c_str(), "nil\n", ""},
  });
}
