// The game's X error handler on a real server: a request naming a window
// another client has destroyed is outlived, any other error still reaches
// the handler that was in place before.
// GoogleTest before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "oslayer/backend/sdl/xerrors.h"

#include <X11/Xproto.h>
#include <unistd.h>

#include <vector>

#include "tests/window/xdesktop_testutil.h"

namespace {

std::vector<int> gPassedOn;  // error codes the earlier handler received

int Record(Display*, XErrorEvent* error) {
  gPassedOn.push_back(error->error_code);
  return 0;
}

TEST(XErrorsTest, ErrorsOfVanishedWindowsAreOutlivedAndOthersPassedOn) {
  struct Case {
    int code;
    int request;
    bool vanished;
  } cases[] = {
      {BadWindow, X_TranslateCoords, true},     {BadWindow, X_GetWindowAttributes, true},
      {BadDrawable, X_GetGeometry, true},       {BadMatch, X_SetInputFocus, true},
      {BadMatch, X_ConfigureWindow, false},     {BadAtom, X_GetAtomName, false},
      {BadValue, X_CreateWindow, false},        {BadAlloc, X_CreatePixmap, false},
  };
  for (const Case& c : cases) {
    XErrorEvent error{};
    error.error_code = static_cast<unsigned char>(c.code);
    error.request_code = static_cast<unsigned char>(c.request);
    EXPECT_EQ(backend::IsVanishedWindowError(error), c.vanished) << "error " << c.code << " of request " << c.request;
  }

  ASSERT_EQ(access(xdesktop::kXvfb, X_OK), 0) << xdesktop::kXvfb << " is missing: `make deps` installs it";
  xdesktop::Desktop desktop;
  ASSERT_TRUE(desktop.Start(320, 240)) << "Xvfb did not start";
  Display* display = XOpenDisplay(desktop.Name().c_str());
  ASSERT_NE(display, nullptr);
  const XErrorHandler before = XSetErrorHandler(Record);
  backend::OutliveVanishedWindows();
  backend::OutliveVanishedWindows();  // a second call keeps the earlier handler

  // A window destroyed by its owner under the game's feet (another client,
  // as a window manager's frame is).
  Display* owner = XOpenDisplay(desktop.Name().c_str());
  ASSERT_NE(owner, nullptr);
  const Window gone = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 10, 10, 0, 0, 0);
  XSync(owner, False);
  XDestroyWindow(owner, gone);
  XSync(owner, False);
  XCloseDisplay(owner);
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, gone, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, gone, &attributes);
  XSync(display, False);
  EXPECT_TRUE(gPassedOn.empty()) << "an error of a vanished window reached the earlier handler";

  XGetAtomName(display, static_cast<Atom>(0x7ffffff0));  // no such atom
  XSync(display, False);
  EXPECT_EQ(gPassedOn, std::vector<int>{BadAtom});

  XSetErrorHandler(before);
  XCloseDisplay(display);
}

}  // namespace
