#include "engine/ui/windowscript.h"

#include "engine/script/luafunction.h"
#include "engine/script/luautil.h"
#include "engine/script/message.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/luamessagemetatable.h"
#include "engine/ui/luamessagewrapper.h"
#include "engine/ui/slider.h"
#include "engine/ui/textedit.h"
#include "engine/ui/windowmanager.h"

TWindowScript::TWindowScript(lua_State* state) : TScript(state) {
  RegisterWindowType("Slider", &TSlider::Create);
  RegisterWindowType("Bitmap", &TImage::Create);
  RegisterWindowType("Button", &TButton::Create);
  RegisterWindowType("Text", &TText::Create);
  RegisterWindowType("TextEdit", &TTextEdit::Create);
  TLuaMessageMetatable::Create(GetState());
}

TWindowScript::~TWindowScript() { lua_setgcthreshold(GetState(), 0); }

void TWindowScript::RegisterWindowType(TStr name, TWindowCreator creator) {
  const char* n = name.CStr();
  DoLuaString(TStr::Format("function %s( table )\tCreating( '%s', table );\ttable.typename='%s';\n"
                           "\treturn function() DoWindow( table ) end end;",
                           n, n, n));
  mWindowTypes[name] = creator;
}

TWindowCreator TWindowScript::FindWindowType(TStr name) const {
  auto found = mWindowTypes.find(name);
  return found == mWindowTypes.end() ? nullptr : found->second;
}

void TWindowScript::SetCurrentModal(TWindow* modal) {
  mCreationStack.clear();
  mCreationStack.push_back(modal);
}

void TWindowScript::PushParent(TWindow* window) { mCreationStack.push_back(window); }

void TWindowScript::PushMessageObject(TMessage* message) {
  TLuaMessageWrapper* wrapper = KindCast<TLuaMessageWrapper>(message);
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
    PushMessageObject(message ? message : new TMessage(kCommandOnly, "", nullptr));
    int count = 1;
    if (command) {
      command->Push();
      ++count;
    }
    if (Resume(count) != 0) {
      mWaitState = kWaitStateFailed;
    } else if (IsYielded()) {
      // What the coroutine yields back is nobody's here.
      lua_settop(state, 0);
    }
    return;
  }
  delete message;
  if (command) {
    int top = lua_gettop(state);
    command->Call();
    lua_settop(state, top);
  }
}
