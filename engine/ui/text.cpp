/*
 * Builds a text graphic in Init from the style's font table, flags and label, then hands drawing,
 * scrolling and mouse input to it. The graphic exists only when Init runs with a nonzero width and
 * height, and every other method does nothing, or returns false or empty, without it. A mouse
 * press records the link under the pointer in mPressedLink. The release clears it and, if it lands
 * on that same link, runs the same-named button in the modal parent. Free helpers translate labels
 * and escape or unescape "<" and the escape character itself.
 */
#include "engine/ui/text.h"

#include <memory>

#include "engine/graphics/renderer.h"
#include "engine/graphics/text/textgraphic.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/stringtable.h"
#include "engine/script/luatable.h"
#include "engine/ui/button.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

namespace {

// It goes in front of both "<" and itself, so any escaped text reads back without ambiguity.
constexpr char kMarkupEscape = '\\';

// Without a window manager no redraw is requested and nothing else happens.
void Redraw() {
  if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
}

TVec2 ToVec(const TPoint& point) { return TVec2(static_cast<float>(point.x), static_cast<float>(point.y)); }

// Whether the script's translation flag is on: read by swapping in true and
// putting the previous value straight back.
bool TranslationOn() {
  TWindowManager* manager = GetWindowManager();
  if (!manager) return false;
  bool on = manager->SwapScriptFlag(true);
  manager->SwapScriptFlag(on);
  return on;
}

// Only digits and "." pass, so both "12.50" and "1.2.3" count; the empty string also passes, but
// TranslateLabel returns it earlier.
bool IsNumberText(const TStr& text) {
  for (int i = 0; i < text.Length(); ++i) {
    char c = text.CharAt(i);
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  return true;
}

}  // namespace

TStr TranslateLabel(TStr label) {
  if (label.IsEmpty()) return label;
  // Labels starting with "#" are literal texts on purpose: scripts use them
  // for names and numbers that must not be looked up.
  if (label.CharAt(0) == '#') return label.SubStr(1);
  if (IsNumberText(label)) return label;
  // Without a platform or string table the label comes back untranslated.
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* table = platform ? platform->GetStringTable() : nullptr;
  return table ? table->GetString(label) : label;
}

TStr EscapeMarkup(TStr text) {
  TStr out;
  for (int i = 0; i < text.Length(); ++i) {
    char c = text.CharAt(i);
    // Example: "a<b" becomes "a\<b" and a lone "\" becomes "\\".
    if (c == '<' || c == kMarkupEscape) out.AppendChar(kMarkupEscape);
    out.AppendChar(c);
  }
  return out;
}

TStr UnescapeMarkup(TStr text) {
  TStr out;
  for (int i = 0; i < text.Length(); ++i) {
    // A trailing escape with nothing after it is kept as a literal character; "\\\<" unescapes to
    // "\<".
    if (text.CharAt(i) == kMarkupEscape && i + 1 < text.Length()) ++i;
    out.AppendChar(text.CharAt(i));
  }
  return out;
}

TText::TText(bool offscreen) {
  if (offscreen) AddOwnFlags(kWindowOffscreen);
}

TText::~TText() {
  if (mTextGraphic) TTextGraphic::Destroy(mTextGraphic);
}

TWindow* TText::Create() { return new TText(false); }

void TText::Init(TWindowStyle* style) {
  TStr fontName = "__DEFAULT";
  int size = 16;
  TColor colour{0, 1, 0, 1};
  // The font table is read by position: 1 is the name, 2 the size, 3 the colour; the unique_ptr
  // frees it.
  std::unique_ptr<TLuaTable> font(style->GetTable("font"));
  if (font && font->GetType() == LUA_TTABLE) {
    fontName = font->GetString(1.0, fontName);
    size = static_cast<int>(font->GetNumber(2.0, size));
    // A size of 0 becomes 12, and a fractional size is truncated, so 10.9 gives 10.
    if (size == 0) size = 12;
    colour = font->GetColor(3.0, colour);
  }
  TStr name = style->GetString("name", "");
  TStr label = style->GetString("label", "");
  // The label is translated before TWindow::Init, so the error below names the translated label.
  if (TranslationOn()) label = TranslateLabel(label);
  int defaultFlags = style->GetInt("defflags", 0);
  // "flags" wins over "defflags"; with neither, the flags are 0.
  int flags = style->GetInt("flags", defaultFlags);
  int padding = style->GetInt("padding", 0);
  float rotation = static_cast<float>(style->GetNumber("rotation", 0));
  int originX = style->GetInt("rotationOriginX", 0);
  int originY = style->GetInt("rotationOriginY", 0);
  int rotationAlign = style->GetInt("rotationAlign", 0);

  TWindow::Init(style);
  int width = GetWidth();
  int height = GetHeight();
  // With either side zero, no graphic is made and mPadding keeps its previous value.
  if (width == 0 || height == 0) {
    LogPrintf("ERROR: Attempting to create text window of size(0,0): named '%s', label '%s'", name.CStr(),
              label.CStr());
    return;
  }
  mPadding = padding;
  // A repeated Init destroys the old graphic before it makes a new one.
  if (mTextGraphic) TTextGraphic::Destroy(mTextGraphic);
  mTextGraphic = TTextGraphic::Create(label, width, height, flags, fontName, size, colour);
  SetSize(width, height);
  // This goes through the virtual SetText, so a subclass's override handles the initial label.
  SetText(label);
  if (rotation != 0) {
    // Bits 1 and 2 of rotationAlign feed the horizontal call and bits 4 and 8 the vertical one;
    // the third argument marks the axis.
    int x = ResolveCoordinate(originX, width, false, (rotationAlign & 1) != 0, (rotationAlign & 2) != 0);
    int y = ResolveCoordinate(originY, height, true, (rotationAlign & 4) != 0, (rotationAlign & 8) != 0);
    mTextGraphic->SetRotation(rotation, x, y);
  }
}

void TText::Draw() {
  if (!mTextGraphic) return;
  TRenderer* renderer = TRenderer::Existing();
  if (!renderer) return;
  // Inside a frame the 2D block is open already; asking again would only
  // complain in the log.
  End2dScope scope;
  // Begin2d is called only when no 2D block is open, and its result is kept in the scope.
  if (!renderer->IsIn2d()) scope.open = renderer->Begin2d();
  mTextGraphic->DrawInRect(GetLocalRect(), mDrawScale, mPadding, mDrawFactor);
}

void TText::Rescale(float fraction, int) {
  if (!mTextGraphic) return;
  int overflow = mTextGraphic->GetOverflowLineCount(mDrawScale, mPadding);
  // Example: with 3 overflowing lines and mScrollBase 0.5, fraction 1 gives 3.5 and fraction 0.5
  // gives 1.75.
  float line = (mScrollBase + static_cast<float>(overflow)) * fraction;
  if (line != static_cast<float>(mTextGraphic->GetLineCount())) {
    mTextGraphic->scroll = line;
    Redraw();
  }
}

void TText::SetText(TStr text) { SetDisplayText(text); }

void TText::SetDisplayText(TStr text) {
  if (!mTextGraphic || text == mTextGraphic->GetText()) return;
  // Text set for the first time asks for no redraw; only a change of existing text does.
  if (!mTextGraphic->GetText().IsEmpty()) Redraw();
  mTextGraphic->SetText(text);
}

TStr TText::GetText() { return mTextGraphic ? mTextGraphic->GetText() : TStr(); }

bool TText::OnMouseDown(const TPoint& point) {
  if (!mTextGraphic) return false;
  // The press is claimed only on a link, so clicks beside the links reach the windows behind.
  mPressedLink = mTextGraphic->GetLinkAt(ToVec(point), mPadding);
  return !mPressedLink.IsEmpty();
}

bool TText::OnMouseMove(const TPoint& point) {
  if (!mTextGraphic) return false;
  TVec2 at = ToVec(point);
  // Only on a true result does it redraw and register as a mouse tracker, so OnMouseLeave later
  // clears the hover.
  if (!mTextGraphic->UpdateHoverLink(&at, mPadding)) return false;
  Redraw();
  if (TWindowManager* manager = GetWindowManager()) manager->AddMouseTracker(this);
  return true;
}

void TText::OnMouseLeave() {
  if (mTextGraphic) {
    mTextGraphic->UpdateHoverLink(nullptr, mPadding);
    Redraw();
  }
  if (TWindowManager* manager = GetWindowManager()) manager->RemoveMouseTracker(this);
}

bool TText::OnMouseUp(const TPoint& point) {
  if (mPressedLink.IsEmpty()) return false;
  TStr id = mPressedLink;
  // Clearing before any check means each press runs at most one command.
  mPressedLink = TStr();
  // A release off the link, or on a different one, is still consumed but runs nothing.
  if (!mTextGraphic || !(mTextGraphic->GetLinkAt(ToVec(point), mPadding) == id)) return true;
  // Without a modal window there is nowhere to look for the button.
  TModalWindow* modal = GetModalParent();
  if (!modal) return true;
  TWindow* target = modal->FindChild(id, -1);
  // Only a TButton runs its command; any other window, or none, is logged.
  if (TButton* button = KindCast<TButton>(target)) {
    button->DoCommand();
  } else if (target) {
    LogPrintf("ERROR: Command window %s not a derived class of TButton", id.CStr());
  } else {
    LogPrintf("ERROR: Command window %s not found", id.CStr());
  }
  return true;
}
