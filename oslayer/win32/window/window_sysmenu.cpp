// The system menu: its items and their states.
#include "oslayer/win32/window/window.h"

#include "oslayer/win32/userstate.h"

namespace win32 {

using namespace user;

// Returns the window's menu unchanged unless revert is set. Otherwise it creates the menu if it is
// missing and resets it to the six default items, with Restore greyed; a revert answers nullptr.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  LockedWindow window(hwnd);
  if (!window) return nullptr;
  if (window->systemMenu && !revert) return window->systemMenu;
  auto menu = handles::GetAs<Menu>(window->systemMenu);
  if (!menu) {
    menu = std::make_shared<Menu>();
    window->systemMenu = HandleFromValue<HMENU>(handles::Add(menu));
  }
  menu->items = {{SC_RESTORE, MFS_GRAYED}, {SC_MOVE, 0},     {SC_SIZE, 0},
                 {SC_MINIMIZE, 0},         {SC_MAXIMIZE, 0}, {SC_CLOSE, 0}};
  return revert ? nullptr : window->systemMenu;
}

namespace {

MenuItem* FindItem(Menu& menu, UINT item, BOOL byPosition) {
  // By position, the item is an index into the list, so in the default menu 3 is Minimize and 17
  // fails. By id, the first matching item wins.
  if (byPosition) return item < menu.items.size() ? &menu.items[item] : nullptr;
  for (auto& entry : menu.items) {
    if (entry.id == item) return &entry;
  }
  return nullptr;
}

// Runs `use` on a menu's item with the state lock held; FALSE when the menu
// or the item is not there.
template <class Use>
BOOL WithItem(HMENU hmenu, UINT item, BOOL byPosition, Use use) {
  // The lock is held across both the lookup and `use`, so the callback must not call functions
  // that take the lock.
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto menu = handles::GetAs<Menu>(hmenu);
  MenuItem* entry = menu ? FindItem(*menu, item, byPosition) : nullptr;
  if (!entry) return FALSE;
  use(*entry);
  return TRUE;
}

}  // namespace

BOOL SetMenuItemInfoA(HMENU hmenu, UINT item, BOOL byPosition, const MENUITEMINFOA* info) {
  if (info == nullptr) return FALSE;
  return WithItem(hmenu, item, byPosition, [info](MenuItem& entry) {
    // Only the masked fields are copied, and MIIM_STATE replaces the whole state.
    if (info->fMask & MIIM_STATE) entry.state = info->fState;
    if (info->fMask & MIIM_ID) entry.id = info->wID;
  });
}

BOOL GetMenuItemInfoA(HMENU hmenu, UINT item, BOOL byPosition, MENUITEMINFOA* info) {
  if (info == nullptr) return FALSE;
  return WithItem(hmenu, item, byPosition, [info](const MenuItem& entry) {
    if (info->fMask & MIIM_STATE) info->fState = entry.state;
    if (info->fMask & MIIM_ID) info->wID = entry.id;
  });
}

}  // namespace win32
