/*
 * Gives the script a window-building API on its Lua state. The constructor binds C++ members and
 * free functions as Lua globals, registers each engine window type as a global type function,
 * installs the message metatable, and only then runs the compiled init chunk. Windows described by
 * script are attached through a creation stack: its bottom is the current modal, AddWindow
 * attaches to the top entry and pushes, and PopWindow pops but keeps the bottom. Name lookups
 * search under the window manager's top modal or under the current creation window. QueueMessage
 * hands messages to the script in one of three ways, chosen by whether the script is yielded and
 * what it waits for.
 */
#include "engine/ui/windowscript.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/graphics/renderer.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/platform/stringtable.h"
#include "engine/script/luafunction.h"
#include "engine/script/luastackguard.h"
#include "engine/script/luatable.h"
#include "engine/script/luautil.h"
#include "engine/script/message.h"
#include "engine/script/vm/lauxlib.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/layeredwindow.h"
#include "engine/ui/luamessagemetatable.h"
#include "engine/ui/luamessagewrapper.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/textedit.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"
#include "kScreenInitChunk.h"

namespace {

// Shared by every TWindowScript and set through SetMovieHostFactory; while it is null, StartMovie
// refuses every name.
TMovieHostFactory gMovieHostFactory = nullptr;

// Makes the type function of a registered window type: T{...} records the
// type in the description and answers a closure that creates the window
// when the enclosing description runs its children. The chunk answers the
// maker of such functions, which takes the name as a value, so no name can
// change the code.
constexpr const char* kTypeFunctionSource =
    "return function( name ) return function( table ) Creating( name, table ); table.typename = name;\n"
    "\treturn function() DoWindow( table ) end end end";

// GetButtonName(): the name in its upvalue.
int ReturnUpvalue(lua_State* state) {
  // The upvalue is the name bound by SetButtonName; each SetButtonName call replaces the global
  // closure with a new one.
  lua_pushvalue(state, lua_upvalueindex(1));
  return 1;
}

TWindowManager* Manager() { return GetWindowManager(); }

// Null when no manager exists, so every lookup built on this finds nothing rather than failing.
TWindow* TopModal() {
  TWindowManager* manager = Manager();
  return manager ? manager->GetTopModal() : nullptr;
}

// A window named `name` under the top modal.
TWindow* FindUnderTopModal(TStr name) {
  TWindow* top = TopModal();
  return top ? top->FindChild(name, -1) : nullptr;
}

// The first window so named under the top modal, then under each window up
// its parent chain.
TWindow* FindUpTheChain(TStr name) {
  // Searches the top modal first and then each ancestor. For a dialog pushed over the root, a name
  // is sought under the dialog and only then under the root.
  for (TWindow* w = TopModal(); w; w = w->GetParent()) {
    if (TWindow* found = w->FindChild(name, -1)) return found;
  }
  return nullptr;
}

// The window kinds that carry a label, a picture or layers answer here;
// anything else is "not that kind of window".
bool ReadLabel(TWindow* window, TStr* label) {
  // False leaves *label untouched; GetLabel then answers its own error text.
  if (TText* text = KindCast<TText>(window)) {
    *label = text->GetText();
    return true;
  }
  if (TButton* button = KindCast<TButton>(window)) {
    *label = button->GetLabel();
    return true;
  }
  return false;
}
bool WriteLabel(TWindow* window, TStr label) {
  if (TText* text = KindCast<TText>(window)) {
    text->SetText(label);
    return true;
  }
  if (TButton* button = KindCast<TButton>(window)) {
    button->SetLabel(label);
    return true;
  }
  return false;
}
bool SetImage(TWindow* window, TStr image, float scale) {
  TImage* target = KindCast<TImage>(window);
  if (!target) return false;
  // Answers true once the window is an image, whatever the texture lookup gives; only the window's
  // kind decides.
  target->SetTexture(TTexture::Get(image, 0), scale);
  return true;
}
bool HasImage(TWindow* window) {
  TImage* image = KindCast<TImage>(window);
  // True only for an image window that currently holds a non-null texture.
  return image && image->GetTexture();
}
bool SelectLayer(TWindow* window, int layer) {
  TLayeredWindow* layered = KindCast<TLayeredWindow>(window);
  if (!layered) return false;
  layered->SelectLayer(layer);
  return true;
}

// The engine's window types, in the order they are registered; the game
// replaces some of them with its own.
struct TEngineWindowType {
  const char* name;
  TWindowCreator creator;
};
// Registered in this order by the constructor; registering a name again later replaces both its
// creator in mWindowTypes and its Lua global.
const TEngineWindowType kEngineWindowTypes[] = {
    {"Slider", &TSlider::Create}, {"Bitmap", &TImage::Create},       {"Button", &TButton::Create},
    {"Text", &TText::Create},     {"TextEdit", &TTextEdit::Create}, {"Window", &TWindow::Create},
};

// lua_tonumber, truncated toward zero into an int.
int ToInt(lua_State* state, int index) { return luaL_numbertoint(lua_tonumber(state, index)); }

}  // namespace

// Underlines the first label character that equals the key's last character, ignoring ASCII case.
// For key "@s" and label "Save" the answer is "<u>S</u>ave". An empty key or no matching character
// returns the label unchanged.
TStr TagHotKey(TStr key, TStr label) {
  if (key.IsEmpty()) return label;
  char wanted = key.CharAt(key.Length() - 1);
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (int i = 0; i < label.Length(); ++i) {
    if (lower(label.CharAt(i)) != lower(wanted)) continue;
    return label.SubStr(0, i) + "<u>" + label.SubStr(i, 1) + "</u>" + label.SubStr(i + 1);
  }
  return label;
}

void StripKeyFromLabel(TStr label, TStr* stripped, TStr* key) {
  // Only the first '&' is removed, and the character after it becomes "@" plus that character:
  // "&Open" gives "Open" and "@O", while "a&&b" gives "a&b" and "@&".
  int amp = label.FindChar('&');
  if (amp < 0) {
    *stripped = label;
    *key = "";
    return;
  }
  *stripped = label.SubStr(0, amp) + label.SubStr(amp + 1);
  // A trailing '&', or a following byte of 0xC0 or above, leaves the key empty.
  unsigned char next = amp + 1 < label.Length() ? static_cast<unsigned char>(label.CharAt(amp + 1)) : 0;
  *key = next == 0 || next >= 0xC0 ? TStr() : TStr("@") + static_cast<char>(next);
}

// --- The state ----------------------------------------------------------------------

TWindowScript::TWindowScript(lua_State* state) : TScript(state), mBindings(GetState()) {
  // RunLibrary comes last, so the chunk runs with every binding, type function and the message
  // metatable already in place.
  BindFunctions();
  for (const TEngineWindowType& type : kEngineWindowTypes) RegisterWindowType(type.name, type.creator);
  TLuaMessageMetatable::Create(GetState());
  RunLibrary();
}

TWindowScript::~TWindowScript() {
  StopMovie();
  // The movie is closed first. In Lua 5.0 a zero threshold makes a collection run at once, before
  // the base TScript destructor runs.
  lua_setgcthreshold(GetState(), 0);
}

void TWindowScript::RunLibrary() {
  lua_State* state = GetState();
  TLuaStackGuard guard(state);
  // A load or run failure is only logged, with the message taken from the stack top; construction
  // goes on without the library.
  int status = luaL_loadbuffer(state, reinterpret_cast<const char*>(kScreenInitChunk), kScreenInitChunk_size,
                               "gScreenInit");
  if (status == 0) status = LuaProtectedCall(state, 0, 0);
  if (status != 0) LogPrintf("gScreenInit: %s", LuaDescribe(state, -1).CStr());
}

void TWindowScript::BindFunctions() {
  // Members are bound to this instance and the free functions are bound without one. Several Lua
  // names differ from the C++ name, as _SetBitmap does for SetBitmap.
  mBindings.BindMember("PostCreate", this, &TWindowScript::PostCreate);
  mBindings.BindMember("GetLabel", this, &TWindowScript::GetLabel);
  mBindings.BindMember("_RegisterHotkey", this, &TWindowScript::RegisterHotkey);
  mBindings.BindMember("SetLabel", this, &TWindowScript::SetLabel);
  // The cast fixes the exact signature the binder is given.
  LuaBindFunction(GetState(), "TagHotKey", static_cast<TStr (*)(TStr, TStr)>(&::TagHotKey));
  mBindings.BindMember("_SetBitmap", this, &TWindowScript::SetBitmap);
  mBindings.BindMember("SetPosition", this, &TWindowScript::SetPosition);
  mBindings.BindMember("SetCommand", this, &TWindowScript::SetCommand);
  mBindings.BindMember("StripKeyFromLabel", this, &TWindowScript::StripKeyFromLabel);
  mBindings.BindMember("SetWindowName", this, &TWindowScript::SetWindowName);
  mBindings.BindMember("FillRect", this, &TWindowScript::FillRect);
  LuaBindFunction(GetState(), "GetTimer", &TPlatform::GetTimer);
  LuaBindFunction(GetState(), "GetConfig", static_cast<TStr (*)(TStr, TStr)>(&::GetConfig));
  LuaBindFunction(GetState(), "IsEnabled", static_cast<bool (*)(TStr)>(&::IsEnabled));
  mBindings.BindMember("DoSelectLayer", this, &TWindowScript::DoSelectLayer);
  mBindings.BindMember("EnableWindow", this, &TWindowScript::EnableWindow);
  mBindings.BindMember("GetButtonToggleState", this, &TWindowScript::GetButtonToggleState);
  mBindings.BindMember("SetButtonToggleState", this, &TWindowScript::SetButtonToggleState);
  mBindings.BindMember("PopWindow", this, &TWindowScript::PopWindow);
  mBindings.BindMember("RealSetFocus", this, &TWindowScript::RealSetFocus);
  LuaBindFunction(GetState(), "StringToClipboard", static_cast<bool (*)(TStr)>(&::StringToClipboard));
  mBindings.BindMember("UpdateWindow", this, &TWindowScript::UpdateWindow);
  mBindings.BindMember("PushModal", this, &TWindowScript::PushModal);
  mBindings.BindMember("ClearModalChildren", this, &TWindowScript::ClearModalChildren);
  mBindings.BindMember("GetWindowDepth", this, &TWindowScript::GetWindowDepth);
  mBindings.BindMember("DoPopModal", this, &TWindowScript::DoPopModal);
  mBindings.BindMember("HandleGetMessage", this, &TWindowScript::HandleGetMessage);
  mBindings.BindMember("GenericCreate", this, &TWindowScript::GenericCreate);
  mBindings.BindMember("CreateNamedMessage", this, &TWindowScript::CreateNamedMessage);
  mBindings.BindMember("CreateCloseMessage", this, &TWindowScript::CreateCloseMessage);
  mBindings.BindMember("PostMessage", this, &TWindowScript::PostMessage);
  mBindings.BindMember("PostMessageToParent", this, &TWindowScript::PostMessageToParent);
  mBindings.BindMember("_GetString", this, &TWindowScript::GetString);
  mBindings.BindMember("StartMovie", this, &TWindowScript::StartMovie);
  mBindings.BindMember("IsMoviePlaying", this, &TWindowScript::IsMoviePlaying);
  mBindings.BindMember("StopMovie", this, &TWindowScript::StopMovie);
  mBindings.BindMember("ImageLoaded", this, &TWindowScript::ImageLoaded);
  mBindings.BindMember("DestroyWindow", this, &TWindowScript::DestroyWindow);
  mBindings.BindMember("DoFitToChildren", this, &TWindowScript::DoFitToChildren);
}

// --- Types and creation -------------------------------------------------------------

void TWindowScript::RegisterWindowType(TStr name, TWindowCreator creator) {
  lua_State* state = GetState();
  TLuaStackGuard guard(state);
  // Runs the chunk to get the maker, then calls the maker with the name. For "Button" the global
  // Button becomes a function that sets table.typename to "Button" and answers a closure calling
  // DoWindow(table).
  if (luaL_loadbuffer(state, kTypeFunctionSource, std::strlen(kTypeFunctionSource), "RegisterWindowType") == 0 &&
      LuaProtectedCall(state, 0, 1) == 0) {
    LuaPushString(state, name);
    if (LuaProtectedCall(state, 1, 1) == 0) {
      LuaPushString(state, name);
      // Moves the name below the type function, so the key sits under the value when the table is
      // set.
      lua_insert(state, -2);
      LuaSafeSetTable(state, LUA_GLOBALSINDEX);
    }
  }
  // Stored even when a Lua step failed, so GenericCreate can still create this type from a
  // typename even if no global exists.
  mWindowTypes[name] = creator;
}

TWindowCreator TWindowScript::FindWindowType(TStr name) const {
  auto found = mWindowTypes.find(name);
  // Null for an unknown name; GenericCreate then creates nothing and answers false.
  return found == mWindowTypes.end() ? nullptr : found->second;
}

// Drops any half-built windows from the stack; the modal becomes the sole entry, which PopWindow
// never removes.
void TWindowScript::SetCurrentModal(TWindow* modal) {
  mCreationStack.clear();
  mCreationStack.push_back(modal);
}

void TWindowScript::PushParent(TWindow* window) { mCreationStack.push_back(window); }

bool TWindowScript::AddWindow(TWindow* window, TLuaTable* description) {
  TWindow* parent = GetCurrentWindow();
  // No current window, or a parent that refuses the child, means the window is deleted
  // uninitialised and the script gets false.
  if (!parent || !parent->AddChild(window, true)) {
    // Refused windows were never initialised and belong to nobody.
    delete window;
    return false;
  }
  // Init runs only after the window is attached to its parent.
  TWindowStyle style(description);
  window->Init(&style);
  // The new window becomes the parent of windows created while its description runs, until the
  // script calls PopWindow.
  PushParent(window);
  // The description's later entries lay out against the new window's size.
  lua_State* state = GetState();
  // These globals always hold the most recently added window's size; PopWindow does not restore
  // the parent's.
  lua_pushnumber(state, window->GetWidth());
  LuaSetGlobal(state, "gDialogWidth");
  lua_pushnumber(state, window->GetHeight());
  LuaSetGlobal(state, "gDialogHeight");
  return true;
}

int TWindowScript::GenericCreate(lua_State* state) {
  bool created = false;
  // A non-table argument, a missing or unknown typename, or a creator answering null all give
  // false.
  if (lua_istable(state, 1)) {
    lua_pushvalue(state, 1);
    TLuaTable description(state);
    TWindowStyle style(&description);
    TWindowCreator creator = FindWindowType(style.GetString("typename", ""));
    TWindow* window = creator ? creator() : nullptr;
    if (window) created = AddWindow(window, &description);
  }
  lua_pushboolean(state, created);
  return 1;
}

int TWindowScript::PostCreate(lua_State* state) {
  TWindow* current = GetCurrentWindow();
  // Applies the description to the window on top of the creation stack; it does nothing without
  // one or without a table argument.
  if (!current || !lua_istable(state, 1)) return 0;
  lua_pushvalue(state, 1);
  TLuaTable description(state);
  TWindowStyle style(&description);
  current->PostInit(&style);
  return 0;
}

void TWindowScript::PopWindow() {
  // The bottom entry, the current modal, stays, so extra PopWindow calls do nothing.
  if (mCreationStack.size() > 1) mCreationStack.pop_back();
}

void TWindowScript::SetWindowName(TStr name) {
  if (TWindow* current = GetCurrentWindow()) current->SetName(name);
}

void TWindowScript::DoFitToChildren() {
  if (TWindow* current = GetCurrentWindow()) current->FitToChildren();
}

void TWindowScript::DestroyWindow(TStr name) {
  TWindow* current = GetCurrentWindow();
  TWindow* window = current ? current->FindChild(name, -1) : nullptr;
  // The name is sought under the current creation window, not under the top modal, and a window
  // without a parent is left alone.
  if (!window || !window->GetParent()) return;
  // A modal or a window still being created would be deleted under the
  // modal stack or the creation stack, which go on using it.
  bool creating = false;
  // Scans the whole creation stack, its bottom modal included.
  for (TWindow* w : mCreationStack) creating = creating || w == window;
  if (KindCast<TModalWindow>(window) || creating) {
    LogPrintf("DestroyWindow: '%s' is a modal window or still being created; not destroyed", name.CStr());
    return;
  }
  // Detached at once, so later lookups miss it. Deletion waits for the manager's scheduled pass,
  // or happens here when there is no manager.
  window->GetParent()->RemoveChild(window);
  if (TWindowManager* manager = Manager()) {
    manager->ScheduleDelete(window);
  } else {
    delete window;
  }
}

// --- Messages -------------------------------------------------------------------------

void TWindowScript::PushMessageObject(TMessage* message) {
  TLuaMessageWrapper* wrapper = KindCast<TLuaMessageWrapper>(message);
  // A wrapper made by PostMessage holds the script's own value, which is pushed back as it was
  // posted.
  if (wrapper && wrapper->GetHeld()) {
    // The script gets back the very object it posted; the wrapper goes.
    wrapper->PushObject();
    delete wrapper;
  } else {
    LuaPushMessage(GetState(), message);
  }
}

void TWindowScript::QueueMessage(TMessage* message, TLuaFunction* command) {
  lua_State* state = GetState();
  // While the script is not yielded, the message and the command are appended to the Lua tables
  // gMessageQueue and gCommandQueue through temporary globals, which are cleared again.
  if (!IsYielded()) {
    if (message) {
      PushMessageObject(message);
      LuaSetGlobal(state, "gMessageToQueue");
      DoLuaString("table.insert(gMessageQueue,gMessageToQueue); gMessageToQueue=nil;");
    }
    if (command) {
      command->Push();
      LuaSetGlobal(state, "gMessageCommand");
      DoLuaString("table.insert(gCommandQueue,gMessageCommand); gMessageCommand=nil;");
    }
    return;
  }
  if (mWaitState == kWaitStateMessage) {
    // The placeholder ensures a coroutine waiting in HandleGetMessage always receives a message as
    // its first resume value, even for a command alone.
    PushMessageObject(message ? message : new TMessage(kCommandOnly, "", nullptr));
    int count = 1;
    if (command) {
      command->Push();
      ++count;
    }
    // A failed resume marks the wait as failed.
    if (Resume(count) != 0) {
      mWaitState = kWaitStateFailed;
    } else if (IsYielded()) {
      // What the coroutine yields back is nobody's here.
      lua_settop(state, 0);
    }
    return;
  }
  // The script is yielded for something other than a message, so the message is dropped unread and
  // only the command runs, directly.
  delete message;
  if (command) {
    // Restoring the recorded top drops whatever the call left on the stack.
    int top = lua_gettop(state);
    command->Call();
    lua_settop(state, top);
  }
}

bool TWindowScript::DeliverClosure() {
  lua_State* state = GetState();
  // Only a coroutine waiting in HandleGetMessage runs what it is resumed
  // with; anywhere else the closure would be lost, so it runs directly.
  if (!IsYielded() || mWaitState != kWaitStateMessage) return TScript::DeliverClosure();
  // Puts nil below the closure, so the coroutine resumes with (nil, closure), the same
  // message-and-command pair that QueueMessage resumes with.
  lua_pushnil(state);
  lua_insert(state, -2);
  return Resume(2) == 0;
}

int TWindowScript::HandleGetMessage(lua_State* state) {
  // With exactly one argument, its value truncated toward zero is passed to Schedule: 12.7 gives
  // 12, and a non-number gives 0. With any other argument count, Stop is called instead, and only
  // a message can then resume the coroutine.
  if (lua_gettop(state) == 1) {
    double ms = lua_isnumber(state, 1) ? lua_tonumber(state, 1) : 0;
    Schedule(luaL_numbertoint(std::trunc(ms)), true, true, false);
  } else {
    Stop();
  }
  mWaitState = kWaitStateMessage;
  // Clears the arguments, so gYieldResult is the only value yielded.
  lua_settop(state, 0);
  LuaGetGlobal(state, "gYieldResult");
  return lua_yield(state, 1);
}

int TWindowScript::CreateNamedMessage(lua_State* state) {
  // The type is the first argument truncated toward zero and the name is the second; the message
  // has no target window.
  LuaPushMessage(state, new TMessage(ToInt(state, 1), LuaToString(state, 2), nullptr));
  return 1;
}

int TWindowScript::CreateCloseMessage(lua_State* state) {
  TWindow* current = GetCurrentWindow();
  // Named by the current window's identifier string, or empty without one; a close message with an
  // empty name closes nothing.
  LuaPushMessage(state, new TMessage(kCloseWindow, current ? current->GetIdString() : TStr(), nullptr));
  return 1;
}

int TWindowScript::PostMessage(lua_State* state) {
  // Leaves exactly the first argument, or nil when none was given, for the wrapper to hold;
  // further arguments are dropped.
  lua_settop(state, 1);
  auto* wrapper = new TLuaMessageWrapper(state);
  if (TWindowManager* manager = Manager()) {
    manager->PostMessage(wrapper);
  } else {
    // Without a manager the message is deleted and lost silently.
    delete wrapper;
  }
  return 0;
}

int TWindowScript::PostMessageToParent(lua_State* state) {
  lua_settop(state, 1);
  auto* wrapper = new TLuaMessageWrapper(state);
  TWindowManager* manager = Manager();
  if (!manager) {
    delete wrapper;
    return 0;
  }
  TWindow* top = manager->GetTopModal();
  // Aimed at the top modal's parent; without a top modal, or with one that has no parent, the
  // target is null.
  wrapper->SetWindow(top ? top->GetParent() : nullptr);
  manager->PostMessage(wrapper);
  return 0;
}

void TWindowScript::SetButtonName(TStr name) {
  lua_State* state = GetState();
  LuaPushString(state, name);
  lua_pushcclosure(state, ReturnUpvalue, 1);
  LuaSetGlobal(state, "GetButtonName");
}

// --- Labels, positions, state ---------------------------------------------------------

TStr TWindowScript::GetLabel(TStr name) {
  TWindow* top = TopModal();
  if (!top) return "";
  TWindow* window = top->FindChild(name, -1);
  // Error texts come back as the label itself, and an empty string comes back when there is no top
  // modal.
  if (!window) return name + "_is_not_found";
  TStr label;
  if (ReadLabel(window, &label)) return label;
  return name + "_is_not_a_TText_window_or_TButton";
}

void TWindowScript::SetLabel(TStr name, TStr text) {
  // A missing window or a window of another kind is ignored silently, unlike GetLabel.
  if (TWindow* window = FindUnderTopModal(name)) WriteLabel(window, text);
}

void TWindowScript::RegisterHotkey(TStr key, TStr button) {
  // An empty key is ignored, and the hotkey goes only to the top modal window.
  if (key.IsEmpty()) return;
  TWindowManager* manager = Manager();
  if (TModalWindow* top = manager ? manager->GetTopModalWindow() : nullptr) top->RegisterHotkey(key, button);
}

void TWindowScript::SetBitmap(TStr name, TStr image, float scale) {
  if (TWindow* window = FindUnderTopModal(name)) SetImage(window, image, scale);
}

bool TWindowScript::ImageLoaded(TStr name) {
  TWindow* window = FindUnderTopModal(name);
  return window && HasImage(window);
}

void TWindowScript::DoSelectLayer(int layer) {
  if (TWindow* current = GetCurrentWindow()) SelectLayer(current, layer);
}

void TWindowScript::SetPosition(TStr name, int x, int y) {
  TWindow* window = FindUnderTopModal(name);
  if (!window) return;
  TWindow* parent = window->GetParent();
  int width = window->GetWidth();
  int height = window->GetHeight();
  // A window without a parent resolves against an extent of 0.
  int extentX = parent ? parent->GetWidth() : 0;
  int extentY = parent ? parent->GetHeight() : 0;
  ResolveAxis(x, width, parent != nullptr, extentX, false, false, false);
  ResolveAxis(y, height, parent != nullptr, extentY, false, false, false);
  window->SetPosition(x, y);
}

int TWindowScript::SetCommand(lua_State* state) {
  TButton* button = KindCast<TButton>(FindUnderTopModal(LuaToString(state, 1)));
  if (!button) return 0;
  // Leaves the script function on top for TLuaFunction to take; it replaces the button's previous
  // action.
  lua_settop(state, 2);
  button->SetAction(new TButton::LuaAction(new TLuaFunction(state)));
  return 0;
}

int TWindowScript::StripKeyFromLabel(lua_State* state) {
  TStr label;
  TStr key;
  ::StripKeyFromLabel(LuaToString(state, 1), &label, &key);
  LuaPushString(state, label);
  LuaPushString(state, key);
  return 2;
}

int TWindowScript::GetString(lua_State* state) {
  TStr key = LuaToString(state, 1);
  // A leading '#' makes the key literal text: "#Hello" answers "Hello". Without a string table the
  // key itself is answered; otherwise up to five further arguments go to the lookup.
  if (key.CharAt(0) == '#') {
    LuaPushString(state, key.SubStr(1));
    return 1;
  }
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
  if (!strings) {
    LuaPushString(state, key);
    return 1;
  }
  LuaPushString(state, strings->GetString(key, LuaToString(state, 2), LuaToString(state, 3), LuaToString(state, 4),
                                           LuaToString(state, 5), LuaToString(state, 6)));
  return 1;
}

bool TWindowScript::EnableWindow(TStr name, bool enable) {
  TWindow* window = FindUpTheChain(name);
  if (!window) return false;
  // Enabling sets kWindowShown and disabling clears it. A disabled button also gets OnMouseLeave,
  // and the screen is invalidated in either case.
  uint32_t flags = window->GetFlags();
  window->SetFlags(enable ? flags | kWindowShown : flags & ~static_cast<uint32_t>(kWindowShown));
  if (!enable) {
    if (TButton* button = KindCast<TButton>(window)) button->OnMouseLeave();
  }
  UpdateWindow();
  return true;
}

bool TWindowScript::GetButtonToggleState(TStr name) {
  TButton* button = KindCast<TButton>(FindUpTheChain(name));
  return button && button->GetToggleState();
}

void TWindowScript::SetButtonToggleState(TStr name, bool state) {
  // Unlike GetButtonToggleState, which stops at the first match, this sets a matching button at
  // each level of the chain.
  for (TWindow* w = TopModal(); w; w = w->GetParent()) {
    if (TButton* button = KindCast<TButton>(w->FindChild(name, -1))) button->SetToggleState(state);
  }
}

void TWindowScript::RealSetFocus(TStr name) {
  TWindowManager* manager = Manager();
  if (!manager) return;
  TWindow* current = GetCurrentWindow();
  // An unknown name moves the focus to null and sends no OnFocus; a found window hears the
  // previous focus.
  TWindow* window = current ? current->FindChild(name, -1) : nullptr;
  TWindow* previous = manager->GetFocus();
  manager->MoveFocus(window);
  if (window) window->OnFocus(previous);
}

void TWindowScript::UpdateWindow() {
  if (TWindowManager* manager = Manager()) manager->Invalidate();
}

// The first table holds left, top, right and bottom, the second the colour; a missing entry reads
// as 0 and a missing colour reads as all-zero. With a 0,0,800,600 root, {-10,5,900,50} is clipped
// to 0,5,800,50. A rectangle left empty by clipping is not drawn. Drawing goes straight to the
// existing renderer.
int TWindowScript::FillRect(lua_State* state) {
  TRenderer* renderer = TRenderer::Existing();
  TWindowManager* manager = Manager();
  TWindow* root = manager ? manager->GetRootWindow() : nullptr;
  if (!renderer || !root || !lua_istable(state, 1) || !lua_istable(state, 2)) return 0;
  lua_pushvalue(state, 1);
  TLuaTable rectangle(state);
  lua_pushvalue(state, 2);
  TLuaTable colour(state);
  TRect bounds = root->GetRect();
  TRect rect(luaL_numbertoint(rectangle.GetNumber(1.0, 0)), luaL_numbertoint(rectangle.GetNumber(2.0, 0)),
             luaL_numbertoint(rectangle.GetNumber(3.0, 0)), luaL_numbertoint(rectangle.GetNumber(4.0, 0)));
  rect.left = std::max(rect.left, bounds.left);
  rect.top = std::max(rect.top, bounds.top);
  rect.right = std::min(rect.right, bounds.right);
  rect.bottom = std::min(rect.bottom, bounds.bottom);
  if (rect.right <= rect.left || rect.bottom <= rect.top) return 0;
  renderer->PushClipRect(bounds);
  renderer->FillRect(rect, colour.GetColor(1.0, TColor{0, 0, 0, 0}));
  renderer->PopClipRect();
  return 0;
}

// --- Modals ---------------------------------------------------------------------------

TStr TWindowScript::PushModal(TStr name) {
  TWindowManager* manager = Manager();
  if (!manager) return "";
  // Handed to the manager to own; the returned identifier string can later name it to DoPopModal
  // or in a close message.
  auto* modal = new TModalWindow;
  modal->SetName(name);
  manager->PushModal(modal);
  return modal->GetIdString();
}

void TWindowScript::ClearModalChildren() {
  TWindowManager* manager = Manager();
  TModalWindow* top = manager ? manager->GetTopModalWindow() : nullptr;
  if (!top) return;
  // Tasks and children go, and the modal's size and position are reset to zero before new contents
  // are built.
  top->DeleteTasks();
  top->DeleteChildren();
  top->SetSize(0, 0);
  top->SetPosition(0, 0);
  // Whatever the creation stack held above the modal is now scheduled for
  // deletion; the new contents must not be made under it.
  SetCurrentModal(top);
}

int TWindowScript::GetWindowDepth() {
  int depth = 0;
  // Counts the top modal and each ancestor: a dialog over a parentless root gives 2, and no top
  // modal gives 0.
  for (TWindow* w = TopModal(); w; w = w->GetParent()) ++depth;
  return depth;
}

void TWindowScript::DoPopModal(TStr name) {
  // Pops down to the named modal, or pops nothing when no modal matches.
  if (TWindowManager* manager = Manager()) manager->PopModalNamed(name);
}

// --- Movies ---------------------------------------------------------------------------

void TWindowScript::SetMovieHostFactory(TMovieHostFactory factory) { gMovieHostFactory = factory; }

bool TWindowScript::StartMovie(TStr name, bool translate, bool allowInput) {
  if (name.IsEmpty() || !gMovieHostFactory) return false;
  // Any running movie is stopped first, even when the new one then fails to start.
  StopMovie();
  std::unique_ptr<TMovieHost> movie(gMovieHostFactory(name));
  // A movie that fails to start is freed by the unique_ptr without Close.
  if (!movie || !movie->Start(false, translate, allowInput)) return false;
  // Only a started movie is kept.
  mMovie = std::move(movie);
  return true;
}

// A movie that ended on its own stays held until StopMovie, but answers false here.
bool TWindowScript::IsMoviePlaying() const { return mMovie && mMovie->IsPlaying(); }

void TWindowScript::StopMovie() {
  if (!mMovie) return;
  mMovie->Close();
  mMovie.reset();
}

void TWindowScript::AbortMovie() {
  // With no movie nothing happens, and Animate is not run either.
  if (!mMovie) return;
  StopMovie();
  // Resumed as by its timer, so the stack is left as a task pass leaves it.
  if (IsYielded()) Animate();
}
