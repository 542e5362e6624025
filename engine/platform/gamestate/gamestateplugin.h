/* The interface between the engine and a game-state plug-in library (a
 * "*.qxmod" shared object). It is plain C so that a library built by any
 * compiler joins the bus: C++ gives virtual functions no fixed slot layout on
 * Linux, so the handler object carries an explicit table instead.
 *
 * A library exports, with C linkage:
 *   TGameStatePluginHandler* CreateHandler(void);
 *   void DestroyHandler(TGameStatePluginHandler* handler);
 * The handler's first member points at its table. Slot 0 holds the place of
 * a destructor and is never called; a null slot answers what a handler that
 * does nothing answers (not taken, the value unchanged, false). Booleans are
 * ints, non-zero meaning true. */
#ifndef ENGINE_PLATFORM_GAMESTATEPLUGIN_H
#define ENGINE_PLATFORM_GAMESTATEPLUGIN_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TGameStatePluginHandler TGameStatePluginHandler;

typedef struct TGameStatePluginTable {
  void (*reserved)(TGameStatePluginHandler* self);
  /* Non-zero when the plug-in took the value, hiding it from later handlers. */
  int (*SetState)(TGameStatePluginHandler* self, const char* key, const char* value);
  /* The value to read instead of `value`; it must stay valid until the next
   * call on this handler. */
  const char* (*GetState)(TGameStatePluginHandler* self, const char* key, const char* value);
  int (*QueryRestartMode)(TGameStatePluginHandler* self);
  int (*QueryJumpToMenu)(TGameStatePluginHandler* self);
  int (*QueryMuteGame)(TGameStatePluginHandler* self);
  int (*QueryPaused)(TGameStatePluginHandler* self);
} TGameStatePluginTable;

struct TGameStatePluginHandler {
  const TGameStatePluginTable* table;
};

typedef TGameStatePluginHandler* (*TCreateHandlerFunction)(void);
typedef void (*TDestroyHandlerFunction)(TGameStatePluginHandler* handler);

#ifdef __cplusplus
}
#endif

#endif
