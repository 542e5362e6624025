// TText: a window showing markup text (line breaks, weights, colours, fonts,
// links) laid out in its rectangle by the graphics layer's text graphic.
// Links written as <a id='name'>...</a> press the button of that name in the
// same modal window when clicked. Buttons use a child TText named "label" as
// their caption, and the text edit derives from it.
#pragma once

#include "engine/platform/str.h"
#include "engine/ui/window.h"

class TTextGraphic;

class TText : public TWindow {
  QX_CLASS(TText, TWindow)

 public:
  // `offscreen` marks the window for a render-to-texture pass.
  explicit TText(bool offscreen = false);
  ~TText() override;
  static TWindow* Create();

  void Init(TWindowStyle* style) override;
  void Draw() override;
  // Scrolls to a fraction of the lines that overflow the box.
  void Rescale(float fraction, int value) override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;
  void OnMouseLeave() override;

  // Nothing happens without a text graphic or when the text is unchanged.
  virtual void SetText(TStr text);
  virtual TStr GetText();

  // Null for a window created with a zero width or height.
  TTextGraphic* GetTextGraphic() const { return mTextGraphic; }
  int GetPadding() const { return mPadding; }
  TStr GetPressedLink() const { return mPressedLink; }

 protected:
  // The base operation, for subclasses that show something other than
  // their own text.
  void SetDisplayText(TStr text);

 private:
  TTextGraphic* mTextGraphic = nullptr;
  float mDrawScale = 1.0f;
  float mDrawFactor = 1.0f;
  int mPadding = 0;
  float mScrollBase = 0.5f;
  TStr mPressedLink;
};

// A label as a text window shows it: "#word" is the literal "word", a label
// of digits and points stays as it is, anything else is looked up in the
// platform's string table (unchanged when there is none).
TStr TranslateLabel(TStr label);

// Text that the markup shows as it is: "<" and the escape character "\"
// get the escape in front, so no tag or link can come out of it.
TStr EscapeMarkup(TStr text);
// The reverse: each escaped character loses its escape.
TStr UnescapeMarkup(TStr text);
