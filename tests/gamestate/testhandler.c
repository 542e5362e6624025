/* A game-state plug-in for the plug-in tests, built in several variants.
 * It takes the keys that begin with its own name and a dot, remembers every
 * key it is offered (read back as "<name>.seen"), adds "+<name>" to readings
 * of "systemmode", and answers a query once the state "query" was written as
 * "<name>:<query>". Creation and destruction are noted in the file named by
 * QX_TEST_PLUGIN_LOG, so a test can tell what ran. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/platform/gamestate/gamestateplugin.h"

#ifndef PLUGIN_NAME
#define PLUGIN_NAME "one"
#endif

typedef struct TTestHandler {
  TGameStatePluginHandler base; /* first, so the engine's pointer is ours */
  char seen[2048];
  char answer[2304];
  int restart, menu, mute, paused;
} TTestHandler;

static void Note(const char* event) {
  const char* path = getenv("QX_TEST_PLUGIN_LOG");
  if (path == NULL) return;
  FILE* file = fopen(path, "a");
  if (file == NULL) return;
  fprintf(file, "%s %s\n", PLUGIN_NAME, event);
  fclose(file);
}

static int StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

/* The destructor's place: the engine must never call it. */
static void Reserved(TGameStatePluginHandler* self) {
  (void)self;
  abort();
}

static int SetState(TGameStatePluginHandler* self, const char* key, const char* value) {
  TTestHandler* h = (TTestHandler*)self;
  size_t used = strlen(h->seen);
  if (used + strlen(key) + 2 < sizeof h->seen) {
    if (used > 0) strcat(h->seen, ",");
    strcat(h->seen, key);
  }
  if (strcmp(key, "query") == 0 && StartsWith(value, PLUGIN_NAME ":")) {
    const char* query = value + strlen(PLUGIN_NAME ":");
    if (strcmp(query, "restart") == 0) h->restart = 1;
    if (strcmp(query, "menu") == 0) h->menu = 1;
    if (strcmp(query, "mute") == 0) h->mute = 1;
    if (strcmp(query, "paused") == 0) h->paused = 1;
  }
  return StartsWith(key, PLUGIN_NAME ".");
}

#ifndef SPARSE_TABLE
static const char* GetState(TGameStatePluginHandler* self, const char* key, const char* value) {
  TTestHandler* h = (TTestHandler*)self;
  if (strcmp(key, PLUGIN_NAME ".seen") == 0) return h->seen;
  if (strcmp(key, "systemmode") == 0) {
    snprintf(h->answer, sizeof h->answer, "%s+%s", value, PLUGIN_NAME);
    return h->answer;
  }
  return value;
}

static int QueryRestartMode(TGameStatePluginHandler* self) { return ((TTestHandler*)self)->restart; }
static int QueryJumpToMenu(TGameStatePluginHandler* self) { return ((TTestHandler*)self)->menu; }
static int QueryMuteGame(TGameStatePluginHandler* self) { return ((TTestHandler*)self)->mute; }
static int QueryPaused(TGameStatePluginHandler* self) { return ((TTestHandler*)self)->paused; }
#endif

#ifdef SPARSE_TABLE
/* Only the write slot: every other call must get the engine's default. */
static const TGameStatePluginTable kTable = {Reserved, SetState, NULL, NULL, NULL, NULL, NULL};
#else
static const TGameStatePluginTable kTable = {Reserved,        SetState,      GetState,   QueryRestartMode,
                                             QueryJumpToMenu, QueryMuteGame, QueryPaused};
#endif

TGameStatePluginHandler* CreateHandler(void) {
  Note("created");
#ifdef NULL_HANDLER
  (void)kTable;
  return NULL;
#else
  TTestHandler* h = (TTestHandler*)calloc(1, sizeof(TTestHandler));
  if (h == NULL) return NULL;
  h->base.table = &kTable;
  return &h->base;
#endif
}

#ifndef NO_DESTROY
void DestroyHandler(TGameStatePluginHandler* handler) {
  Note("destroyed");
  free(handler);
}
#endif
