// What the shell asks of the display handler and the renderer, in one place.
// Each call does nothing, or answers what "no display" means, while there is
// no display handler: the main window and the pump run before the renderer
// exists and after it is gone.
#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/platform/rect.h"
#include "oslayer/win32/types.h"

class TTexture;
struct TPlatformRecord;

bool DisplayExists();
// Set up and not marked broken (the pump restores it otherwise).
bool DisplayIsReady();
bool DisplayIsFullScreen();
bool DisplaySetFullScreen(bool on);
void DisplayRestore();
void DisplayResetWorkingCount();
bool DisplayIsPresentDone();
void DisplaySetVSync(bool on);
void DisplayUpdateDesktopMode();
void DisplaySetMode(int width, int height, bool fullScreen, bool embedded);
void DisplayCalibratePixelOffset();
// The renderer's viewport in game units (empty without a display).
TRect DisplayViewport();

// The engine-drawn cursor.
// The cursor position in display coordinates ((-1, -1) when unknown).
win32::POINT DisplayCursorPosition();
// Draws the cursor at x, y (client pixels; -1, -1: the mouse position) and
// answers the position it stands at in game units.
win32::POINT DisplayUpdateCursor(int x, int y);
void DisplayUpdateWindowBounds();
void DisplayEraseCursor();
// True when the display set the system cursor's shape itself.
bool DisplayApplySystemCursor();
void DisplayShowCursor(bool show);
void DisplaySetCursorImage(const boost::shared_ptr<TTexture>& image, int hotX, int hotY, bool direct);
// The built-in arrow ("__systemcursor__.png") as a plain surface.
boost::shared_ptr<TTexture> DisplaySystemCursorImage();

// The cursor thread, which draws the engine's cursor between frames.
void CursorThreadStart(TPlatformRecord* record);
// Stops it and waits for its end.
void CursorThreadStop(TPlatformRecord* record);

// The renderer (which makes and destroys the display handler with it).
void RendererCreate();
void RendererDestroy();
void RendererToggleDebugInfo();
// The clip stack reset to the whole display.
void RendererResetClip(int width, int height);
void RendererFillRect(const TRect& rect);

// Text drawing: the vector rasterizer, made and calibrated against the device
// on the first display set-up, and the fonts loaded since, freed at the end.
void TextCreateRasterizer();
void TextDestroyRasterizer();
void TextFreeFonts();
