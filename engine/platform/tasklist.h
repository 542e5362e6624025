// TTaskList: runs its tasks and owns them. Tasks may change the list while it
// runs: removals and deletions made during a run take effect at its end.
#pragma once

#include <list>
#include <vector>

#include "engine/platform/task.h"

class TTaskList {
 public:
  TTaskList() = default;
  ~TTaskList();
  TTaskList(const TTaskList&) = delete;
  TTaskList& operator=(const TTaskList&) = delete;

  void Add(TTask* task);
  // Unlinks without deleting; false when the task is not in the list.
  bool Remove(TTask* task);
  void RunAll(int pass);
  void DeleteAll();

  bool IsRunning() const { return mRunning; }
  int Count() const { return static_cast<int>(mActive.size()); }
  bool Contains(const TTask* task) const;

 private:
  static bool Has(const std::vector<TTask*>& list, const TTask* task);
  static void Drop(std::vector<TTask*>& list, const TTask* task);

  bool mRunning = false;
  int mDepth = 0;  // runs in progress: a task may run the list again
  std::list<TTask*> mActive;
  std::vector<TTask*> mToRemove;
  std::vector<TTask*> mToDelete;
};
