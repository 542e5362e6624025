// The display handler's cursor operations: each forwards to the context,
// which keeps the cursor's images, surfaces and state.
#include "engine/graphics/display/dxcontext.h"
#include "engine/graphics/display/dxdisplayhandler.h"

using namespace dx;

// Thin wrappers over the TDXContext held in mData->device.mContext. Each method dereferences that
// pointer without a check, so it may be called only after a context has been built, and the
// handler itself stores nothing about the cursor.
bool TDxDisplayHandler::SetCursorImage(const boost::shared_ptr<TTexture>& image, int hotX, int hotY, bool direct) {
  return mData->device.mContext->SetMouseImage(image, hotX, hotY, direct);
}

// UpdateCursor always passes false as DrawCursor's last argument and hands back whatever point the
// context answers.
POINT TDxDisplayHandler::UpdateCursor(int x, int y) { return mData->device.mContext->DrawCursor(x, y, false); }

POINT TDxDisplayHandler::GetCursorPosition() { return mData->device.mContext->GetCursorPosition(); }

void TDxDisplayHandler::EraseCursor() { mData->device.mContext->EraseCursor(); }

void TDxDisplayHandler::ResetCursor() { mData->device.mContext->ResetCursorState(); }

void TDxDisplayHandler::UpdateWindowBounds() { mData->device.mContext->UpdateWindowBounds(); }

void TDxDisplayHandler::ShowCursor(bool show) { mData->device.mContext->ShowCursor(show); }

void TDxDisplayHandler::ApplySystemCursor() { mData->device.mContext->ApplySystemCursor(); }

POINT TDxDisplayHandler::GetWindowOrigin() { return mData->device.mContext->GetDisplay().GetWindowOrigin(); }
