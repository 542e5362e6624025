// TXSellWindow: the container of a cross-promotion screen. The script lays
// out game descriptions ("descrip1".. texts), their buttons
// ("xsellbutton1"..), a site button ("gamesite"), logos and two lines of
// text as children with agreed names, then calls "SetupXSell", which fills
// them from "xsell/xsell.xml" and centres the buttons and logos on the
// places they were given. The buttons' commands call "LaunchGameLink".
#pragma once

#include "engine/script/luabinding.h"
#include "engine/ui/window.h"

class TXSellWindow : public TWindow {
  QX_CLASS(TXSellWindow, TWindow)

 public:
  static constexpr int kMaxGames = 7;

  // Binds "SetupXSell" and "LaunchGameLink" in the window script.
  TXSellWindow();
  // Sets both script functions back to nil.
  ~TXSellWindow() override;
  static TWindow* Create();

  void SetupXSell();
  // 0 the site, 1 to 7 a game; anything else, and any link that is not a
  // web address, opens nothing.
  void LaunchGameLink(int n);

  TStr GetGameLink(int n) const { return n >= 1 && n <= kMaxGames ? mGameLinks[n - 1] : TStr(); }
  TStr GetSiteLink() const { return mSiteLink; }

 private:
  TStr mGameLinks[kMaxGames];
  TStr mSiteLink;
  TLuaBindings mBindings;
};

// The description with every link tag shown as text, so that a data file
// cannot make links that press the screen's buttons.
TStr DisarmMarkupLinks(TStr text);
// Whether the address is an http or https link.
bool IsWebLink(TStr link);
