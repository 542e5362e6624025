// The lexer.
#pragma once

#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lzio.h"

#define FIRST_RESERVED 257

// Maximum length of a reserved word.
#define TOKEN_LEN (sizeof("function") / sizeof(char))

// Token codes; the order follows the reserved words, then the other tokens.
enum RESERVED {
  TK_AND = FIRST_RESERVED,
  TK_BREAK,
  TK_CONTINUE,
  TK_DO,
  TK_ELSE,
  TK_ELSEIF,
  TK_END,
  TK_FALSE,
  TK_FOR,
  TK_FUNCTION,
  TK_IF,
  TK_IN,
  TK_LOCAL,
  TK_NIL,
  TK_NOT,
  TK_OR,
  TK_REPEAT,
  TK_RETURN,
  TK_THEN,
  TK_TRUE,
  TK_UNTIL,
  TK_WHILE,
  TK_NAME,
  TK_CONCAT,
  TK_DOTS,
  TK_EQ,
  TK_GE,
  TK_LE,
  TK_NE,
  TK_NUMBER,
  TK_STRING,
  TK_WSTRING,
  TK_SHL,
  TK_SHR,
  TK_EOS
};

#define NUM_RESERVED (cast(int, TK_WHILE - FIRST_RESERVED + 1))

union SemInfo {
  lua_Number r;
  TString* ts;
};

struct Token {
  int token;
  SemInfo seminfo;
};

struct FuncState;

struct LexState {
  int current;   // current character (-1 at the end)
  int linenumber;
  int lastline;  // line of the last token taken by the parser
  Token t;
  Token lookahead;
  struct FuncState* fs;
  lua_State* L;
  ZIO* z;
  Mbuffer* buff;
  TString* source;
  int nestlevel;
  size_t nbuf;  // bytes used in `buff'
};

void luaX_init(lua_State* L);
void luaX_setinput(lua_State* L, LexState* LS, ZIO* z, TString* source);
int luaX_lex(LexState* LS, SemInfo* seminfo);
void luaX_checklimit(LexState* ls, int val, int limit, const char* msg);
// A vector of the function being compiled is full: raises `msg' as the
// run-time error luaM_growaux would, with the line being read before it.
[[noreturn]] void luaX_limiterror(LexState* ls, const char* msg);
[[noreturn]] void luaX_syntaxerror(LexState* ls, const char* s);
[[noreturn]] void luaX_errorline(LexState* ls, const char* s, const char* token, int line);
const char* luaX_token2str(LexState* ls, int token);
