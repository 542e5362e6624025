/*
 * Brings up a headless backend, a registered main window, a platform built on that window and an
 * 800x600 renderer display, so that textures can be made without a real screen; the destructor
 * takes them down in reverse order. LoadIntoTexture uses this setup through the renderer's texture
 * cache.
 */
#include "bench/decoders/texturestage.h"

#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/platform/platform.h"
#include "oslayer/backend/headless/headlessbackend.h"
#include "oslayer/win32/window/window.h"

struct TextureDisplay::Parts {
  win32::HWND window = nullptr;
  std::unique_ptr<TPlatform> platform;
};

TextureDisplay::TextureDisplay() : mParts(std::make_unique<Parts>()) {
  backend::SetBackend(std::make_unique<backend::HeadlessBackend>());
  win32::WNDCLASSW wc{};
  wc.lpfnWndProc = win32::DefWindowProcW;
  wc.lpszClassName = u"BenchDecoders";
  win32::RegisterClassW(&wc);
  mParts->window = win32::CreateWindowExW(0, u"BenchDecoders", u"bench", win32::WS_CAPTION, 0, 0, 820, 640, nullptr,
                                          nullptr, nullptr, nullptr);
  auto* record = new TPlatformRecord;
  record->mainWindow = mParts->window;
  mParts->platform = std::make_unique<TPlatform>(record);
  win32::SetForegroundWindow(mParts->window);
  TRenderer::Instance()->GetDisplayHandler()->SetDisplay(800, 600, false, true, true, false);
}

// Teardown mirrors the constructor backwards: renderer, platform, window, then the backend they
// all ran on.
TextureDisplay::~TextureDisplay() {
  TRenderer::Destroy();
  mParts->platform.reset();
  win32::DestroyWindow(mParts->window);
  backend::SetBackend(nullptr);
}

bool TextureDisplay::IsUsable() const {
  // With no display handler instance, the display counts as unusable rather than being
  // dereferenced.
  TDxDisplayHandler* handler = TDxDisplayHandler::Instance();
  return handler && handler->IsDisplayUsable();
}

bool LoadIntoTexture(const char* name, int expectedWidth) {
  // Fails on a null texture or when its width differs from the expected side.
  TTexturePtr texture = TTexture::Get(name, 0);
  return texture && texture->GetWidth() == expectedWidth;
}
