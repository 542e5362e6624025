/*
 * Fills a cross-promotion screen from an XML data file and opens the links its buttons stand for.
 * The constructor binds SetupXSell and LaunchGameLink into the window script, and the destructor
 * unbinds them. SetupXSell reads each "gameinfo" element into the next numbered "descripN" text,
 * with markup links disarmed and the entry's own link to "xsellbuttonN" appended. It also stores
 * each game's link, hides unused entries and centres buttons and logos on their set positions.
 * LaunchGameLink later reads the stored links and hands only http or https addresses to the
 * platform.
 */
#include "engine/ui/xsellwindow.h"

#include <cstring>

#include "engine/graphics/text/textmarkup.h"
#include "engine/platform/platform.h"
#include "engine/platform/xmlnode.h"
#include "engine/ui/text.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"

namespace {

constexpr const char* kDataFile = "xsell/xsell.xml";
// Names are numbered up to eight; the eighth pair is always hidden, as only
// seven games have a link.
constexpr int kNamedEntries = 8;

void Hide(TWindow* window) {
  if (window) window->SetFlags(window->GetFlags() & ~kWindowShown);
}

void SetTextOf(TWindow* window, TStr text) {
  if (TText* label = KindCast<TText>(window)) label->SetText(text);
}

// Only the text is lowered, so the prefix must be written in lower case to ever match.
bool StartsWithNoCase(const TStr& text, const char* prefix) {
  TStr head = text.SubStr(0, static_cast<int>(std::strlen(prefix)));
  head.ToLower();
  return head == TStr(prefix);
}

}  // namespace

TStr DisarmMarkupLinks(TStr text) {
  TStr out;
  const char* p = text.CStr();
  int length = text.Length();
  for (int i = 0; i < length;) {
    // An escape and the character after it are copied as one pair, so an already escaped "\<a"
    // stays text and is not escaped twice.
    if (p[i] == '\\' && i + 1 < length) {
      out.Append(p + i, 2);
      i += 2;
      continue;
    }
    if (p[i] == '<') {
      char tag[kMarkupTagBufferSize];
      int consumed = MarkupReadTag(p + i, tag);
      // The markup takes any tag whose name starts with "a" for a link.
      if (consumed > 0 && tag[1] == 'a') {
        // Only the backslash is written here; falling through copies the '<' alone, so the rest of
        // the link tag is read as plain characters, e.g. "<a id='quit'>x</a>" becomes "\<a
        // id='quit'>x</a>".
        out.AppendChar('\\');
      } else if (consumed > 0) {
        // Other tags are copied whole; where no tag is read, as in "a < b", the '<' is copied as a
        // plain character.
        out.Append(p + i, consumed);
        i += consumed;
        continue;
      }
    }
    out.AppendChar(p[i]);
    ++i;
  }
  return out;
}

bool IsWebLink(TStr link) { return StartsWithNoCase(link, "http://") || StartsWithNoCase(link, "https://"); }

TXSellWindow::TXSellWindow() {
  TWindowManager* manager = GetWindowManager();
  TWindowScript* script = manager ? manager->GetWindowScript() : nullptr;
  // Without a window script nothing is bound, and the script cannot call either method.
  if (!script) return;
  mBindings.SetState(script->GetState());
  mBindings.BindMember("SetupXSell", this, &TXSellWindow::SetupXSell);
  mBindings.BindMember("LaunchGameLink", this, &TXSellWindow::LaunchGameLink);
}

TXSellWindow::~TXSellWindow() { mBindings.UnbindAll(); }

TWindow* TXSellWindow::Create() { return new TXSellWindow; }

void TXSellWindow::SetupXSell() {
  TXmlNode document;
  document.ParseFile(kDataFile);
  // k counts the games placed so far, so the Nth game takes entry N and link slot N-1; after the
  // loop it is the number of entries in use.
  int k = 0;
  if (TXmlNode* root = document.FindChild("xsell")) {
    TStr name;
    TXmlNode* child = nullptr;
    root->BeginChildren();
    while (root->NextChild(&name, &child)) {
      // Further games have no room: they are left out rather than shown
      // with a button that leads nowhere.
      if (!(name == TStr("gameinfo")) || k == kMaxGames) continue;
      ++k;
      if (TText* text = KindCast<TText>(FindChild(TStr::Format("descrip%d", k), -1))) {
        TStr description = DisarmMarkupLinks(child->GetAttribute("description"));
        TStr linkText = child->GetAttribute("linktext");
        if (!linkText.IsEmpty()) {
          // The link is added after disarming, so it is the description's only live link; its id
          // names the entry's button, so clicking it presses that button.
          description += TStr(" <u><font color=\"003cff\"><a id='") + TStr::Format("xsellbutton%d", k) + "'>" +
                         EscapeMarkup(linkText) + "</a></font></u>";
        }
        text->SetText(description);
      }
      // The link is stored even when no descripN text exists, so LaunchGameLink(k) still reaches
      // it.
      mGameLinks[k - 1] = child->GetAttribute("link");
    }
    if (TXmlNode* site = root->FindChild("sitelink")) {
      mSiteLink = site->GetAttribute("link");
    } else {
      // Without a sitelink element the site button is hidden and mSiteLink stays empty, so
      // LaunchGameLink(0) opens nothing.
      Hide(FindChild("gamesite", -1));
    }
    if (TXmlNode* centre = root->FindChild("centertext")) {
      SetTextOf(FindChild("centertext1", -1), centre->GetAttribute("text1"));
      SetTextOf(FindChild("centertext2", -1), centre->GetAttribute("text2"));
    }
  }
  // Entries past the last game are hidden: with three games, 4 to 8; with no file or no "xsell"
  // root, all eight.
  for (int t = k + 1; t <= kNamedEntries; ++t) {
    Hide(FindChild(TStr::Format("descrip%d", t), -1));
    Hide(FindChild(TStr::Format("xsellbutton%d", t), -1));
  }
  // Each stands centred on the place it was given.
  TStr centred[kMaxGames + 3];
  for (int i = 0; i < kMaxGames; ++i) centred[i] = TStr::Format("xsellbutton%d", i + 1);
  centred[kMaxGames] = "sitelogo";
  centred[kMaxGames + 1] = "stelmarklogo";
  centred[kMaxGames + 2] = "gamesite";
  for (const TStr& each : centred) {
    TWindow* window = FindChild(each, -1);
    if (!window) continue;
    TRect screen = window->GetScreenRect();
    // Half the size is taken from the screen corner, so the place it had becomes its centre: a 100
    // by 40 button at 400,300 moves to 350,280. Each call moves it again.
    TPoint at{screen.left - window->GetWidth() / 2, screen.top - window->GetHeight() / 2};
    // The corner was taken in screen space, so it is turned into the parent's coordinates before
    // being set.
    if (TWindow* parent = window->GetParent()) parent->ScreenToLocal(at);
    window->SetPosition(at.x, at.y);
  }
}

void TXSellWindow::LaunchGameLink(int n) {
  TStr link;
  // Any n outside 0 to kMaxGames leaves link empty, which fails the web link check below.
  if (n == 0) {
    link = mSiteLink;
  } else if (n >= 1 && n <= kMaxGames) {
    link = mGameLinks[n - 1];
  }
  // A data file may only send the player to a web page.
  if (!IsWebLink(link)) return;
  if (TPlatform* platform = TPlatform::GetInstance()) platform->OpenUrl(link.CStr());
}
