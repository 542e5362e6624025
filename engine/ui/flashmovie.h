// FlashMovie: the window script's movie host. A movie would play over the
// whole game window through a hosted movie control while the engine stops
// drawing; this platform has no such control, so starting a movie fails and
// whoever waits on it goes on (a splash shows its image instead, a wait for
// the movie's end ends at once). What a failed start touches (the cursor,
// the screen) is put back as it was.
#pragma once

#include "engine/platform/str.h"

class FlashMovie {
 public:
  // Copies the name (relative to the assets folder); remembers whether the
  // engine draws its own cursor now.
  explicit FlashMovie(TStr name);
  ~FlashMovie();
  FlashMovie(const FlashMovie&) = delete;
  FlashMovie& operator=(const FlashMovie&) = delete;

  // False when the display is broken ("dxbroken") or no movie control can
  // be hosted; then nothing stays behind. "StartMovie" passes loop false,
  // its translate flag as `setup` and its allowInput flag as `interactive`.
  bool Start(bool loop, bool setup, bool interactive);
  // The control's "Playing" property; false without a control.
  bool IsPlaying();
  // Ends the movie, clears what it left on screen, gives the cursor back
  // and asks for a redraw. Safe to call twice.
  void Close();

  TStr GetName() const { return mName; }

 private:
  // The hosted control; none can exist on this platform.
  struct Control {
    void* window = nullptr;
    bool savedCursor = true;
    bool interactive = false;
  };

  void RestoreCursor();

  TStr mName;
  Control mControl;
};
