/*
 * Runs a modal dialog that shows a centred picture, plays an opening and closing effect, and hands
 * a text back to the script that opened it. PostInit reads the description in three stages
 * (picture, motion, show keys) and stops at the first stage that fails. Update drives the states:
 * a waiting dialog is shown, captured into a texture and set opening. The transform manager tweens
 * the two edge specs while RebuildQuad copies their positions into the quad that Draw renders with
 * the capture. Each effect's completion callback either restores the children or, after a
 * WindowReturn, calls ModalReturn and CloseWindow in the game script.
 */
#include "game/shell/dialogwindow.h"

#include <algorithm>
#include <cstdio>

#include "Framework/src/animatedbitmap.h"
#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/gamewindow.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "engine/graphics/texture.h"
#include "engine/platform/platform.h"
#include "engine/script/message.h"
#include "engine/script/script.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/windowstyle.h"

namespace {

// PostInit sizes the window to this screen and centres the picture within it.
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr int kTriangleList = 4;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr float kFieldOfView = 0.78539816f;  // pi / 4, vertically

using L = DialogWindowLooks;

// The picture loads before the rest is read: its failure is reported first.
constexpr TStyleKey<L> kPictureKeys[] = {
    StyleString("image", &L::image, "dialogs/dialog"),
};
// Each corner table is read as three floats.
constexpr TStyleKey<L::Corner> kCornerKeys[] = {
    StyleFloat("x", &L::Corner::x),
    StyleFloat("y", &L::Corner::y),
    StyleFloat("z", &L::Corner::z),
};
// Each corner must be a nested table; a missing one is reported under its table name, and
// ReadStyle's false return stops PostInit before sounds, hologram and the base initialisation.
constexpr TStyleKey<L> kMotionKeys[] = {
    StyleNestedInValue<&L::startUL, kCornerKeys>("startUL", {"startULTable", "dialogwindow", 113, true}),
    StyleNestedInValue<&L::endUL, kCornerKeys>("endUL", {"endULTable", "dialogwindow", 118, true}),
    StyleNestedInValue<&L::startLL, kCornerKeys>("startLL", {"startLLTable", "dialogwindow", 123, true}),
    StyleNestedInValue<&L::endLL, kCornerKeys>("endLL", {"endLLTable", "dialogwindow", 128, true}),
    StyleInt("transitiontime", &L::transitionTime),
    StyleString("soundin", &L::soundIn),
    StyleString("soundout", &L::soundOut),
    StyleString("hologram", &L::hologram),
    StyleDouble("hologramx", &L::hologramX),
    StyleDouble("hologramy", &L::hologramY),
    StyleDouble("hologramwidth", &L::hologramWidth),
    StyleDouble("hologramheight", &L::hologramHeight),
    StyleFloat("hologramframespeed", &L::hologramFrameSpeed),
};
// Read after the window's own keys.
constexpr TStyleKey<L> kShowKeys[] = {
    StyleBool("skipintro", &L::skipIntro),
};

// The text as a string literal of the script language: whatever it holds,
// the script reads back exactly these bytes.
TStr ScriptLiteral(TStr text) {
  // Quotes and backslashes get a backslash; control bytes and 127 become a three-digit decimal
  // escape, so a digit that follows cannot join it (a newline then "1" gives \0101). Other bytes,
  // including those above 127, are copied as they are; for example say "hi" becomes "say \"hi\"".
  TStr out = "\"";
  for (int i = 0; i < text.Length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text.CharAt(i));
    if (c == '"' || c == '\\') {
      out.AppendChar('\\');
      out.AppendChar(static_cast<char>(c));
    } else if (c < 32 || c == 127) {
      char escaped[8];
      // The buffer holds a backslash, three digits and the terminator.
      std::snprintf(escaped, sizeof escaped, "\\%03u", c);
      out += escaped;
    } else {
      out.AppendChar(static_cast<char>(c));
    }
  }
  out.AppendChar('"');
  return out;
}

// Edge specs hold a corner's z in x and its y in y; RebuildQuad reads them back in that order.
void SetEdge(TDrawSpec& spec, const DialogWindow::Corner& corner) { spec.SetPosition(corner.z, corner.y); }

// Whether two rectangles touch or overlap, edges included.
bool Touches(const TRect& a, const TRect& b) {
  // Inclusive comparisons: a child whose left edge is 334 touches a rectangle whose right edge is
  // 334.
  return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}

}  // namespace

TWindow* DialogWindow::Create() { return new DialogWindow; }

DialogWindow::DialogWindow() : mExitListener(new ExitMessage(this)), mRefreshListener(this) {
  // All four vertices get opaque white diffuse; only u, v and the positions change later.
  for (TVertex& vertex : mQuad) vertex.diffuse = kOpaqueWhite;
  // The edge transforms move these specs, which RebuildQuad reads each frame of an effect.
  mUpperEdge.drawing = &mUpperSpec;
  mLowerEdge.drawing = &mLowerSpec;
  mBindings.SetState(GetGameScriptState());
  BindWindowReturn();
  if (TWindowManager* manager = GetWindowManager()) {
    manager->AddMessageListener(mExitListener);
    mExitListenerRegistered = true;
  }
  if (TPlatform* platform = TPlatform::GetInstance()) platform->AddRestoreTask(&mRefreshListener);
}

DialogWindow::~DialogWindow() {
  if (AudioManager* audio = AudioManager::Instance()) {
    if (!mSoundIn.IsEmpty()) audio->Unregister(mSoundIn);
    if (!mSoundOut.IsEmpty()) audio->Unregister(mSoundOut);
  }
  RemoveTransforms(&mUpperEdge);
  RemoveTransforms(&mLowerEdge);
  if (TPlatform* platform = TPlatform::GetInstance()) platform->RemoveRestoreTask(&mRefreshListener);
  // A window manager that went first deleted its listeners itself.
  TWindowManager* manager = GetWindowManager();
  // A listener that was registered and that the manager no longer holds is not deleted here.
  if (!mExitListenerRegistered) {
    delete mExitListener;
  } else if (manager && manager->RemoveMessageListener(mExitListener)) {
    delete mExitListener;
  }
  mExitListener = nullptr;
  // A later call of "WindowReturn" finds no dialog and does nothing.
  mBindings.UnbindAll();
  mCallbacks.clear();
}

void DialogWindow::BindWindowReturn() {
  if (mBindings.GetState()) mBindings.BindMember("WindowReturn", this, &DialogWindow::WindowReturn);
}

void DialogWindow::PostInit(TWindowStyle* style) {
  // The picture key is read before the others, so its report comes first.
  ReadStyle(*style, kPictureKeys, mLooks, ReportError);
  TTexturePtr texture = TTexture::Get(mLooks.image, TTexture::kAlphaOn);
  // Without the texture the window keeps no picture; DrawPicture then draws nothing.
  if (!texture) {
    ReportError("texture", "dialogwindow", 99, true);
    return;
  }
  SetSize(kScreenWidth, kScreenHeight);
  mPicture = TSprite::Create(0, texture);
  // Anchored at its top-left corner (a sprite draws about its centre).
  mPicture->GetSpec().AnchorTopLeft();
  // Integer halves: a 300 by 200 picture lands at (250, 200), a 1000 by 100 one at (-100, 250).
  mPicture->GetSpec().SetPosition(static_cast<float>(kScreenWidth / 2 - texture->GetWidth() / 2),
                                  static_cast<float>(kScreenHeight / 2 - texture->GetHeight() / 2));
  if (!ReadStyle(*style, kMotionKeys, mLooks, ReportError)) return;
  if (AudioManager* audio = AudioManager::Instance()) {
    mSoundIn = audio->Register(mLooks.soundIn, false);
    mSoundOut = audio->Register(mLooks.soundOut, false);
  }
  AddHologram();
  TWindow::PostInit(style);
  // The show keys are read after the base class has taken the window's own keys.
  ReadStyle(*style, kShowKeys, mLooks, ReportError);
  // Skipping the intro goes straight to shown and captures on the next Update; otherwise the
  // dialog stays hidden in its initial waiting state until Update opens it.
  if (mLooks.skipIntro) {
    mState = kShown;
    mSnapshotNeeded = true;
  } else {
    SetFlags(GetFlags() & ~kWindowShown);
  }
}

void DialogWindow::AddHologram() {
  // Without a picture there is nothing to animate.
  if (mLooks.hologram.IsEmpty()) return;
  const TDrawSpec& spec = mPicture->GetSpec();
  TRect rect;
  // The rectangle is offset from the picture's top-left corner: (250, 200) plus (20, 30) with size
  // 64 by 48 gives (270, 230) to (334, 278).
  rect.left = static_cast<int>(spec.Position().x + mLooks.hologramX);
  rect.top = static_cast<int>(spec.Position().y + mLooks.hologramY);
  rect.right = rect.left + static_cast<int>(mLooks.hologramWidth);
  rect.bottom = rect.top + static_cast<int>(mLooks.hologramHeight);
  // Any child touching the rectangle means no hologram at all.
  for (TWindow* child : GetChildren()) {
    if (Touches(child->GetRect(), rect)) return;
  }
  auto* hologram = static_cast<AnimatedBitmap*>(AnimatedBitmap::Create());
  // A hologram the window refuses is deleted here.
  if (!AddChild(hologram, true)) {
    delete hologram;
    return;
  }
  hologram->LoadImage(mLooks.hologram, rect.left, rect.top, 0, mLooks.hologramFrameSpeed, "wrap", true, 0, 0, true, "",
                      TColor{1, 1, 1, 1}, 0);
}

bool DialogWindow::Update() {
  // A failed capture is retried each frame until one succeeds.
  if (mSnapshotNeeded) mSnapshotNeeded = !RenderSnapshot();
  // Callbacks that have fired are dropped; unfired ones stay alive while a transform still points
  // at them.
  mCallbacks.erase(std::remove_if(mCallbacks.begin(), mCallbacks.end(),
                                  [](const std::shared_ptr<AnimationComplete>& c) { return c->IsFired(); }),
                   mCallbacks.end());
  // Only during an effect does the quad follow the tweened edges.
  if (mState == kOpening || mState == kClosing) RebuildQuad();
  if (mState == kWaiting) {
    SetFlags(GetFlags() | kWindowShown);
    mSnapshotNeeded = !RenderSnapshot();
    AnimateIn();
    if (DeltaTime* clock = DeltaTime::Instance()) clock->RestartFrame();
  }
  return true;
}

void DialogWindow::RebuildQuad() {
  const float upperZ = mUpperSpec.Position().x;
  const float upperY = mUpperSpec.Position().y;
  const float lowerZ = mLowerSpec.Position().x;
  const float lowerY = mLowerSpec.Position().y;
  // Corners go upper-left, upper-right, lower-right, lower-left, matching the indices 0,1,2 and
  // 0,2,3; x is the start corner's x mirrored, so x = -1 gives -1 and 1, and only y and z move.
  const float corners[4][3] = {{mLooks.startUL.x, upperY, upperZ},
                               {-mLooks.startUL.x, upperY, upperZ},
                               {-mLooks.startLL.x, lowerY, lowerZ},
                               {mLooks.startLL.x, lowerY, lowerZ}};
  for (int i = 0; i < 4; ++i) {
    mQuad[i].x = corners[i][0];
    mQuad[i].y = corners[i][1];
    mQuad[i].z = corners[i][2];
  }
}

void DialogWindow::WindowReturn(TStr value) {
  // The text is kept until the closing effect ends and ReturnToScript sends it.
  mReturnValue = value;
  AnimateOut();
}

void DialogWindow::WatchUpperEdge(int id) {
  // Both edges share the same duration, so only the upper edge carries the completion callback;
  // the vector owns it and the transform holds a raw pointer.
  auto callback = std::make_shared<AnimationComplete>(this, id);
  mCallbacks.push_back(callback);
  mUpperEdge.callback = callback.get();
}

void DialogWindow::MoveEdge(TM_Transform* edge, const Corner& from, const Corner& to) {
  TransformManager* tweens = TransformManager::Instance();
  if (!tweens) return;
  auto* step = new TM_Step;
  // A negative transition time is treated as zero.
  step->Add(new TM_Move(static_cast<uint32_t>(std::max(mLooks.transitionTime, 0)), 0, TVec2(from.z, from.y),
                        TVec2(to.z, to.y), kEasing));
  tweens->Add(edge, step);
}

void DialogWindow::HideChildren() {
  mChildShown.clear();
  for (TWindow* child : GetChildren()) {
    // Shown states are recorded in child order so RestoreChildren can match them by position.
    mChildShown.push_back(child->HasFlag(kWindowShown));
    child->SetFlags(child->GetFlags() & ~kWindowShown);
  }
}

void DialogWindow::RestoreChildren() {
  size_t i = 0;
  for (TWindow* child : GetChildren()) {
    // Children beyond the recorded list keep their current flags.
    if (i >= mChildShown.size()) break;
    const uint32_t flags = child->GetFlags();
    child->SetFlags(mChildShown[i++] ? flags | kWindowShown : flags & ~kWindowShown);
  }
}

void DialogWindow::AnimateIn() {
  WatchUpperEdge(0);
  mState = kOpening;
  MoveEdge(&mUpperEdge, mLooks.startUL, mLooks.endUL);
  MoveEdge(&mLowerEdge, mLooks.startLL, mLooks.endLL);
  HideChildren();
  if (!mSoundIn.IsEmpty()) {
    if (AudioManager* audio = AudioManager::Instance()) audio->Play(mSoundIn);
  }
}

void DialogWindow::AnimateOut() {
  WatchUpperEdge(1);
  mState = kClosing;
  // The capture shows the children, which are still visible now.
  mSnapshotNeeded = !RenderSnapshot();
  // The specs jump to the end corners first, so the closing quad starts from them (z of 2 in the
  // tests).
  SetEdge(mUpperSpec, mLooks.endUL);
  SetEdge(mLowerSpec, mLooks.endLL);
  MoveEdge(&mUpperEdge, mLooks.endUL, mLooks.startUL);
  MoveEdge(&mLowerEdge, mLooks.endLL, mLooks.startLL);
  HideChildren();
  if (GameWindow* screen = KindCast<GameWindow>(GetParent())) screen->FadeScrimOut("");
  if (!mSoundOut.IsEmpty()) {
    if (AudioManager* audio = AudioManager::Instance()) audio->Play(mSoundOut);
  }
  // Rebuilds the quad at once, so it stands at the end corners before the next frame.
  Update();
}

void DialogWindow::ReturnToScript() {
  TScript* script = GetGameScript();
  if (!script) return;
  // For the answer it's the script runs ModalReturn( "it's" ) CloseWindow().
  script->DoLuaString("ModalReturn( " + ScriptLiteral(mReturnValue) + " ) CloseWindow()");
}

bool DialogWindow::RenderSnapshot() {
  TRenderer* renderer = TRenderer::Existing();
  if (!renderer) return false;
  if (!mSnapshot) {
    // The capture texture is created once, at the window's size, and reused.
    mSnapshot = TTexture::Create(GetWidth(), GetHeight(), true);
    if (!mSnapshot) {
      ReportError("TTexture::Create failed", "dialogwindow", 409, false);
      return false;
    }
  }
  const TTexture::Size padded = mSnapshot->GetPaddedSize();
  // The texture may be padded, so u and v cover only the used part; were 800 pixels padded to
  // 1024, u would be 800/1024 = 0.78125. A zero padded size gives 0.
  const float u = padded.width > 0 ? static_cast<float>(GetWidth()) / static_cast<float>(padded.width) : 0.0f;
  const float v = padded.height > 0 ? static_cast<float>(GetHeight()) / static_cast<float>(padded.height) : 0.0f;
  const float uv[4][2] = {{0, 0}, {u, 0}, {u, v}, {0, v}};
  for (int i = 0; i < 4; ++i) {
    mQuad[i].u = uv[i][0];
    mQuad[i].v = uv[i][1];
  }
  // Capture mode makes Draw draw the plain picture rather than the quad during both passes.
  mCaptureMode = true;
  if (!renderer->BeginRenderTarget(mSnapshot, 1)) {
    ReportError("BeginRenderTarget", "dialogwindow", 427, false);
    // Each failure clears capture mode and returns false, so Update tries again.
    mCaptureMode = false;
    return false;
  }
  // The first pass clears to black and draws the window with its children.
  renderer->FillRect(TRect(0, 0, padded.width, padded.height), TColor{0, 0, 0, 1});
  DrawTree();
  renderer->EndRenderTarget();
  // The picture's own alpha, so that the quad keeps the dialog's shape.
  if (!renderer->BeginRenderTarget(mSnapshot, 4)) {
    ReportError("BeginRenderTarget", "dialogwindow", 443, false);
    mCaptureMode = false;
    return false;
  }
  Draw();
  renderer->EndRenderTarget();
  if (DeltaTime* clock = DeltaTime::Instance()) clock->RestartFrame();
  mCaptureMode = false;
  return true;
}

void DialogWindow::Draw() {
  // Outside capture, the plain picture shows only once shown; otherwise the quad is drawn, and
  // nothing before the first capture exists.
  if (mCaptureMode || mState == kShown) {
    DrawPicture();
  } else if (mSnapshot) {
    DrawQuad();
  }
}

void DialogWindow::DrawPicture() {
  if (!mPicture) return;
  End2dScope block;
  if (!Begin2dUnlessOpen(block)) return;
  mPicture->Draw(TDrawSpec());
}

void DialogWindow::DrawQuad() {
  TRenderer* renderer = TRenderer::Existing();
  if (!renderer) return;
  // The window walk draws in 2D; the quad needs the 3D block for the time
  // of its draw.
  OwnDrawBlock block(OwnDrawBlock::k3d);
  if (!block.IsOpen()) return;
  renderer->SetWorldMatrix(TMat4());
  renderer->SetPerspective(0.1f, 10.0f, kFieldOfView, 0.0f);
  renderer->SetTexture(mSnapshot);
  // Six indices draw the quad as two triangles.
  renderer->DrawIndexedVertices(kTriangleList, TVertexSet::InitKind1(mQuad, 4), kQuadIndices, 6);
}

void DialogWindow::AnimationComplete::OnComplete(TM_Transform* target) {
  // The transform's callback pointer is cleared so it cannot fire again.
  if (target) target->callback = nullptr;
  // Id 0 ends the opening; any other id ends the closing and answers the script.
  if (mId == 0) {
    mDialog->mState = kShown;
    mDialog->RestoreChildren();
  } else {
    mDialog->ReturnToScript();
  }
  mFired = true;
}

bool DialogWindow::ExitMessage::OnMessage(TMessage* message) {
  if (message->GetType() != kModalClosed) return false;
  TWindowManager* manager = GetWindowManager();
  // The binding returns only when this dialog's modal is back on top.
  if (manager && manager->GetTopModal() == mDialog->GetModalParent()) mDialog->BindWindowReturn();
  return false;
}

bool DialogWindow::TextureRefreshListener::DoTask() {
  // Update recaptures on its next call.
  mDialog->mSnapshotNeeded = true;
  return true;
}
