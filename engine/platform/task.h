// TTask: per-frame work asked once per pass whether it is ready and then run.
// Pass 0 is the idle cycle, pass 1 the draw pass.
#pragma once

class TTask {
 public:
  virtual ~TTask() = default;
  virtual bool Ready(int pass);
  // False means finished: the task list unlinks and deletes the task.
  virtual bool DoTask() = 0;
};
