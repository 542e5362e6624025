// The lexer: 8-bit or UTF-16LE source text into tokens.
#include "engine/script/vm/llex.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/script/vm/ldebug.h"
#include "engine/script/vm/ldo.h"
#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lparser.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lstring.h"
#include "engine/script/vm/lzio.h"

// Longest chunk id in syntax errors.
#define MAXSRC 80

// Spellings of the tokens from FIRST_RESERVED on, indexed by token - FIRST_RESERVED in
// luaX_token2str. The first NUM_RESERVED entries are the reserved words: luaX_init gives entry i
// the reserved value i + 1, so their order fixes the token codes that luaX_lex returns, e.g. "and"
// lexes as FIRST_RESERVED.
static const char* const token2string[] = {
    "and",  "break", "continue", "do",     "else",    "elseif", "end", "false", "for",  "function", "if",
    "in",   "local", "nil",      "not",    "or",      "repeat", "return", "then", "true", "until", "while",
    "*name", "..",   "...",      "==",     ">=",      "<=",     "~=",  "*number", "*string", "*wstring",
    "<<",   ">>",    "<eof>"};

// The reserved words join the string table's fixed list; the build stops if the fixed strings
// could outgrow stringtable::kMaxFixed.
static_assert(NUM_RESERVED + TM_N + 1 <= stringtable::kMaxFixed, "every fixed string has its place in the list");

// Must run before any lexing: without the reserved mark every keyword would lex as TK_NAME. The
// value i + 1 leaves 0 for ordinary names.
void luaX_init(lua_State* L) {
  for (int i = 0; i < NUM_RESERVED; i++) {
    TString* ts = luaS_new(L, token2string[i]);
    luaS_fix(L, ts);  // reserved words are never collected
    ts->tsv.reserved = cast(lu_byte, i + 1);
  }
}

namespace {

// ASCII range tests, independent of the locale and usable on wide units above 255, which simply
// fail them.
inline bool isdigit_a(int c) { return c >= '0' && c <= '9'; }
inline bool isalpha_a(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isalnum_a(int c) { return isalpha_a(c) || isdigit_a(c); }
inline bool isxdigit_a(int c) { return isdigit_a(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// For a hex digit only: `| 0x20` folds upper case to lower, so 'F' (70) becomes 'f' (102), giving
// 102 - 97 + 10 = 15.
inline int xdigitval(int c) { return isdigit_a(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Reads the next character: one byte, or two bytes low first in wide mode.
inline void next(LexState* LS) {
  ZIO* z = LS->z;
  // Narrow mode: one byte is one character.
  if (!z->wide) {
    LS->current = zgetc(z);
    return;
  }
  int b0 = zgetc(z);
  if (b0 == EOZ) {
    LS->current = EOZ;
    return;
  }
  int b1 = zgetc(z);
  // Units are little-endian: bytes 0x41 0x00 give 0x41. A lone trailing byte ends the input as
  // EOZ.
  LS->current = (b1 == EOZ) ? EOZ : (b0 | (b1 << 8));
}

// Appends one byte to the scratch buffer.
void save(LexState* LS, int c) {
  // Grows the buffer to about twice its use. Only the low byte is stored, so a wide unit above 255
  // saved here loses its high byte.
  if (LS->nbuf + 1 > LS->buff->size) luaZ_openspace(LS->L, LS->buff, LS->nbuf * 2 + 2);
  LS->buff->buffer[LS->nbuf++] = cast(char, c & 0xFF);
}

// Appends one 16-bit unit (two bytes, host order) to the scratch buffer.
void saveunit(LexState* LS, int c) {
  // The unit is copied in host order, so luaS_newlwstr can read the buffer as an array of
  // lua_WChar, nbuf / 2 long.
  if (LS->nbuf + 2 > LS->buff->size) luaZ_openspace(LS->L, LS->buff, LS->nbuf * 2 + 4);
  lua_WChar u = cast(lua_WChar, c & 0xFFFF);
  memcpy(LS->buff->buffer + LS->nbuf, &u, sizeof(u));
  LS->nbuf += 2;
}

inline void save_and_next(LexState* LS) {
  save(LS, LS->current);
  next(LS);
}

// The buffer's text as a zero-terminated narrow string, for messages.
const char* buffertext(LexState* LS) {
  save(LS, '\0');
  return LS->buff->buffer;
}

[[noreturn]] void luaX_error(LexState* ls, const char* s, const char* token) {
  luaX_errorline(ls, s, token, ls->linenumber);
}

// At the end of the input the near-text is "<eof>" rather than the partial token in the buffer.
[[noreturn]] void luaX_lexerror(LexState* LS, const char* s, int token) {
  if (token == TK_EOS)
    luaX_error(LS, s, luaX_token2str(LS, token));
  else
    luaX_error(LS, s, buffertext(LS));
}

// Consumes the newline before counting it; a chunk of more than MAX_INT lines is a syntax error.
void inclinenumber(LexState* LS) {
  next(LS);
  ++LS->linenumber;
  luaX_checklimit(LS, LS->linenumber, MAX_INT, "lines in a chunk");
}

// Entered with the current character on 'x' after a saved '0'. The value is built here, not by
// luaO_str2d: "0x1F" gives 1, then 1 * 16 + 15 = 31. At most eight digits are read, so it fits 32
// bits; further digits stay in the input.
void read_hexnumeral(LexState* LS, SemInfo* seminfo) {
  save_and_next(LS);
  uint32_t value = 0;
  int count = 0;
  if (LS->current != EOZ) {  // the first position is always consumed
    if (isxdigit_a(LS->current)) value = cast(uint32_t, xdigitval(LS->current));
    save_and_next(LS);
    count = 1;
  }
  while (count < 8 && isxdigit_a(LS->current)) {
    value = value * 16 + cast(uint32_t, xdigitval(LS->current));
    save_and_next(LS);
    count++;
  }
  save(LS, '\0');
  seminfo->r = cast(lua_Number, value);
}

// `comma' is set when the caller has already consumed a leading '.', as in ".5". `frac' only
// chooses the message: a point or an exponent makes it "malformed number".
void read_numeral(LexState* LS, int comma, SemInfo* seminfo) {
  LS->nbuf = 0;
  bool frac = comma != 0;
  if (comma) save(LS, '.');
  if (!comma && LS->current == '0') {
    save_and_next(LS);
    if (LS->current == 'x') {
      read_hexnumeral(LS, seminfo);
      return;
    }
  }
  while (isdigit_a(LS->current)) save_and_next(LS);
  if (LS->current == '.') {
    frac = true;
    save_and_next(LS);
    if (LS->current == '.') {
      save_and_next(LS);
      // "1..2" is rejected here rather than read as 1 followed by the concatenation.
      luaX_lexerror(LS, "ambiguous syntax (decimal point x string concatenation)", TK_NUMBER);
    }
  }
  while (isdigit_a(LS->current)) save_and_next(LS);
  if (LS->current == 'e' || LS->current == 'E') {
    frac = true;
    save_and_next(LS);
    if (LS->current == '+' || LS->current == '-') save_and_next(LS);
    while (isdigit_a(LS->current)) save_and_next(LS);
  }
  save(LS, '\0');
  // luaO_str2d judges the whole text, so an exponent without digits such as "1e" fails here.
  if (!luaO_str2d(LS->buff->buffer, &seminfo->r))
    luaX_lexerror(LS, frac ? "malformed number" : "malformed integer", TK_NUMBER);
}

// Entered on the second '['. Nesting is counted in `cont', so "[[a[[b]]c]]" is one string. With no
// `seminfo' the text is a comment and is thrown away.
void read_long_string(LexState* LS, SemInfo* seminfo) {
  int cont = 0;
  LS->nbuf = 0;
  save(LS, '[');
  save_and_next(LS);
  // A newline just after the opening brackets is counted but not saved, so it is not part of the
  // string.
  if (LS->current == '\n') inclinenumber(LS);
  for (;;) {
    switch (LS->current) {
      case EOZ:
        // luaX_lexerror never returns, so this case does not fall into the next.
        luaX_lexerror(LS, (seminfo) ? "unfinished long string" : "unfinished long comment", TK_EOS);
      case '[':
        save_and_next(LS);
        if (LS->current == '[') {
          cont++;
          save_and_next(LS);
        }
        continue;
      case ']':
        save_and_next(LS);
        if (LS->current == ']') {
          if (cont == 0) goto endloop;
          cont--;
          save_and_next(LS);
        }
        continue;
      case '\n':
        save(LS, '\n');
        inclinenumber(LS);
        // A comment keeps only its current line in the buffer, which stops a long comment from
        // growing it.
        if (!seminfo) LS->nbuf = 0;
        continue;
      default:
        save_and_next(LS);
    }
  }
endloop:
  save_and_next(LS);
  // The two brackets on each side are cut: "[[ab]]" is six bytes, and the string is the 2 bytes
  // from offset 2.
  if (seminfo) seminfo->ts = luaS_newlstr(LS->L, LS->buff->buffer + 2, LS->nbuf - 4);
}

// Reads a quoted literal; wide literals keep every character and escape as
// one 16-bit unit. On errors the near-text is the literal read so far.
void read_string(LexState* LS, int del, SemInfo* seminfo, bool wide) {
  // `shown' collects the low byte of each stored character, so messages stay narrow even for wide
  // literals.
  LS->nbuf = 0;
  std::string shown;  // narrow view of the literal, for messages
  auto put = [&](int c) {
    if (wide)
      saveunit(LS, c);
    else
      save(LS, c);
    shown.push_back(cast(char, c & 0xFF));
  };
  auto fail = [&](const char* msg, int token) {
    if (token == TK_EOS) luaX_error(LS, msg, luaX_token2str(LS, TK_EOS));
    // Reached only for tokens other than TK_EOS, since luaX_error does not return.
    luaX_error(LS, msg, shown.c_str());
  };
  // Messages show the opening delimiter, as in "abc for an unfinished "abc.
  shown.push_back(cast(char, del));
  next(LS);
  while (LS->current != del) {
    switch (LS->current) {
      case EOZ:
        fail("unfinished string", TK_EOS);
        break;
      case '\n':
        fail("unfinished string", TK_STRING);
        break;
      case '\\':
        next(LS);  // do not save the `\'
        switch (LS->current) {
          case 'a': put('\a'); next(LS); break;
          case 'b': put('\b'); next(LS); break;
          case 'f': put('\f'); next(LS); break;
          case 'n': put('\n'); next(LS); break;
          case 'r': put('\r'); next(LS); break;
          case 't': put('\t'); next(LS); break;
          case 'v': put('\v'); next(LS); break;
          // A backslash before a line break keeps the newline in the string and counts the line.
          case '\n':
            put('\n');
            inclinenumber(LS);
            break;
          // Nothing is stored; the outer loop then meets EOZ and reports the unfinished string.
          case EOZ:
            break;
          case 'x': {
            next(LS);
            if (!isxdigit_a(LS->current)) {
              put('x');  // not an escape: the letter itself
              break;
            }
            // Two hex digits in narrow literals and four in wide ones: "\x41" is 65, and L"\x263A"
            // is the single unit 0x263A.
            int c = 0, maxd = wide ? 4 : 2;
            for (int i = 0; i < maxd && isxdigit_a(LS->current); i++) {
              c = c * 16 + xdigitval(LS->current);
              next(LS);
            }
            put(c);
            break;
          }
          default:
            if (!isdigit_a(LS->current)) {
              put(LS->current);  // any other escaped character stands for itself
              next(LS);
            } else {
              // Up to three decimal digits: "\065" is 65, and "\1234" takes 123 and leaves the '4'
              // as a plain character. "\300" exceeds 255 and is an error.
              int c = 0, i = 0;
              do {
                c = 10 * c + (LS->current - '0');
                next(LS);
              } while (++i < 3 && isdigit_a(LS->current));
              if (c > 255) fail("escape sequence too large", TK_STRING);
              put(c);
            }
        }
        break;
      default:
        put(LS->current);
        next(LS);
    }
  }
  // Skips the closing delimiter.
  next(LS);
  if (wide)
    seminfo->ts = luaS_newlwstr(LS->L, cast(const lua_WChar*, cast(void*, LS->buff->buffer)), LS->nbuf / 2);
  else
    seminfo->ts = luaS_newlstr(LS->L, LS->buff->buffer, LS->nbuf);
  // keep the literal's text for messages near this token
  LS->nbuf = 0;
  // After interning, the buffer is overwritten with the narrow text and the delimiter, which
  // luaX_syntaxerror shows for a TK_STRING token.
  for (char ch : shown) save(LS, ch);
  save(LS, del);
  save(LS, '\0');
}

}

void luaX_checklimit(LexState* ls, int val, int limit, const char* msg) {
  if (val > limit) {
    char buff[100];
    // snprintf cuts a long message to fit the 100-byte buffer.
    snprintf(buff, sizeof(buff), "too many %s (limit=%d)", msg, limit);
    luaX_syntaxerror(ls, buff);
  }
}

// Unlike luaX_errorline, the message names no near token and is raised through luaG_errormsg
// rather than thrown as LUA_ERRSYNTAX.
void luaX_limiterror(LexState* ls, const char* msg) {
  char buff[MAXSRC];
  luaO_chunkid(buff, getstr(ls->source), MAXSRC);
  luaO_pushfstring(ls->L, "%s:%d: %s", buff, ls->linenumber, msg);
  luaG_errormsg(ls->L);
}

void luaX_errorline(LexState* ls, const char* s, const char* token, int line) {
  lua_State* L = ls->L;
  char buff[MAXSRC];
  // luaO_chunkid fits the source name into MAXSRC bytes.
  luaO_chunkid(buff, getstr(ls->source), MAXSRC);
  luaO_pushfstring(L, "%s:%d: %s near `%s'", buff, line, s, token);
  luaD_throw(L, LUA_ERRSYNTAX);
}

// Builds the near-text from the current token: a name from its string, a string or number from the
// buffer, which still holds its text, and any other from its spelling.
void luaX_syntaxerror(LexState* ls, const char* msg) {
  const char* lasttoken;
  switch (ls->t.token) {
    case TK_NAME:
      lasttoken = getstr(ls->t.seminfo.ts);
      break;
    case TK_STRING:
    case TK_NUMBER:
      lasttoken = buffertext(ls);
      break;
    default:
      lasttoken = luaX_token2str(ls, ls->t.token);
      break;
  }
  luaX_error(ls, msg, lasttoken);
}

const char* luaX_token2str(LexState* ls, int token) {
  // Tokens below FIRST_RESERVED are single characters and are formatted as themselves.
  if (token < FIRST_RESERVED) {
    return luaO_pushfstring(ls->L, "%c", token);
  }
  return token2string[token - FIRST_RESERVED];
}

void luaX_setinput(lua_State* L, LexState* LS, ZIO* z, TString* source) {
  LS->L = L;
  LS->lookahead.token = TK_EOS;
  LS->z = z;
  LS->fs = NULL;
  LS->linenumber = 1;
  LS->lastline = 1;
  LS->source = source;
  LS->nbuf = 0;
  // Reads the first character so that `current' is always valid before luaX_lex.
  next(LS);
  // A first line starting with '#' is skipped; its newline is left for luaX_lex, which counts it,
  // so line numbers stay right.
  if (LS->current == '#') {
    do {
      next(LS);
    } while (LS->current != '\n' && LS->current != EOZ);
  }
}

// Returns a token code: a single character stands for itself, and names, strings and numbers also
// fill `seminfo'.
int luaX_lex(LexState* LS, SemInfo* seminfo) {
  for (;;) {
    switch (LS->current) {
      case '\n':
        inclinenumber(LS);
        continue;
      case '-':
        next(LS);
        if (LS->current != '-') return '-';
        next(LS);
        // The comma operator consumes the first '[' before the second is tested; "--[x" falls back
        // to a line comment.
        if (LS->current == '[' && (next(LS), LS->current == '['))
          read_long_string(LS, NULL);
        else
          while (LS->current != '\n' && LS->current != EOZ) next(LS);
        continue;
      case '[':
        next(LS);
        if (LS->current != '[') return '[';
        read_long_string(LS, seminfo);
        return TK_STRING;
      case '=':
        next(LS);
        if (LS->current != '=') return '=';
        next(LS);
        return TK_EQ;
      case '<':
        next(LS);
        // "<<" is tested before "<=", so "<<=" lexes as TK_SHL followed by '='.
        if (LS->current == '<') {
          next(LS);
          return TK_SHL;
        }
        if (LS->current != '=') return '<';
        next(LS);
        return TK_LE;
      case '>':
        next(LS);
        if (LS->current == '>') {
          next(LS);
          return TK_SHR;
        }
        if (LS->current != '=') return '>';
        next(LS);
        return TK_GE;
      case '~':
        next(LS);
        if (LS->current != '=') return '~';
        next(LS);
        return TK_NE;
      case '"':
      case '\'':
        read_string(LS, LS->current, seminfo, false);
        return TK_STRING;
      case '.':
        next(LS);
        if (LS->current == '.') {
          next(LS);
          if (LS->current == '.') {
            next(LS);
            return TK_DOTS;
          }
          return TK_CONCAT;
        }
        // A point followed by a digit starts a number, as in ".5".
        if (!isdigit_a(LS->current)) return '.';
        read_numeral(LS, 1, seminfo);
        return TK_NUMBER;
      case EOZ:
        return TK_EOS;
      default: {
        int c = LS->current;
        // Space and the codes 9 to 13 are whitespace; '\n' was taken above so that lines are
        // counted.
        if (c == ' ' || (c >= 9 && c <= 13)) {
          next(LS);
          continue;
        }
        if (isdigit_a(c)) {
          read_numeral(LS, 0, seminfo);
          return TK_NUMBER;
        }
        if (isalpha_a(c) || c == '_') {
          LS->nbuf = 0;
          save_and_next(LS);
          // Only L followed by a double quote starts a wide literal; read_string resets the
          // buffer, dropping the saved 'L'.
          if (c == 'L' && LS->current == '"') {  // wide literal
            read_string(LS, '"', seminfo, true);
            return TK_WSTRING;
          }
          while (isalnum_a(LS->current) || LS->current == '_') save_and_next(LS);
          // Interning finds a reserved word's fixed string, whose reserved value maps back to its
          // token code.
          TString* ts = luaS_newlstr(LS->L, LS->buff->buffer, LS->nbuf);
          if (ts->tsv.reserved > 0)
            return ts->tsv.reserved - 1 + FIRST_RESERVED;
          seminfo->ts = ts;
          return TK_NAME;
        }
        char buff[32];
        // Wide input can give units that no byte holds; from 255 on they are rejected.
        if (c >= 255) {
          snprintf(buff, sizeof(buff), "char(%d)", c);
          luaX_error(LS, "invalid wide char", buff);
        }
        if (c < 32 || c == 127) {
          snprintf(buff, sizeof(buff), "char(%d)", c);
          luaX_error(LS, "invalid control char", buff);
        }
        next(LS);
        return c;  // one character is its own token
      }
    }
  }
}
