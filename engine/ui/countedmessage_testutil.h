// A message that counts its live instances, for tests that follow who frees
// a message handed between the engine and its scripts.
#pragma once

#include "engine/script/message.h"

class TCountedMessage : public TMessage {
 public:
  TCountedMessage(int type, TStr name) : TMessage(type, name, nullptr) { ++live; }
  ~TCountedMessage() override { --live; }
  static inline int live = 0;
};
