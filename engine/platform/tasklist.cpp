#include "engine/platform/tasklist.h"

#include <algorithm>

TTaskList::~TTaskList() { DeleteAll(); }

bool TTaskList::Has(const std::vector<TTask*>& list, const TTask* task) {
  return std::find(list.begin(), list.end(), task) != list.end();
}

void TTaskList::Drop(std::vector<TTask*>& list, const TTask* task) {
  list.erase(std::remove(list.begin(), list.end(), task), list.end());
}

bool TTaskList::Contains(const TTask* task) const {
  return std::find(mActive.begin(), mActive.end(), task) != mActive.end();
}

void TTaskList::Add(TTask* task) { mActive.push_back(task); }

bool TTaskList::Remove(TTask* task) {
  auto it = std::find(mActive.begin(), mActive.end(), task);
  if (it == mActive.end()) return false;
  if (mRunning) {
    mToRemove.push_back(task);
  } else {
    mActive.erase(it);
  }
  return true;
}

void TTaskList::RunAll(int pass) {
  mRunning = true;
  ++mDepth;
  for (auto it = mActive.begin(); it != mActive.end();) {
    auto next = std::next(it);  // taken first: the task may add to the list
    TTask* task = *it;
    if (!Has(mToRemove, task) && task->Ready(pass) && !task->DoTask()) {
      if (mDepth > 1) {
        // A run inside a run (a task pumping events): the outer run still
        // holds its place in the list, so the finished task goes at its end.
        if (!Has(mToRemove, task)) mToRemove.push_back(task);
        if (!Has(mToDelete, task)) mToDelete.push_back(task);
      } else {
        mActive.erase(it);
        Drop(mToDelete, task);
        // Forget any deferred removal too: the address may be reused.
        Drop(mToRemove, task);
        delete task;
      }
    }
    it = next;
  }
  if (--mDepth > 0) return;
  mRunning = false;
  std::vector<TTask*> removals;
  removals.swap(mToRemove);
  for (TTask* task : removals) Remove(task);
  std::vector<TTask*> deletions;
  deletions.swap(mToDelete);
  for (TTask* task : deletions) delete task;
}

void TTaskList::DeleteAll() {
  if (mRunning) {
    for (TTask* task : mActive) {
      if (!Has(mToRemove, task)) mToRemove.push_back(task);
      if (!Has(mToDelete, task)) mToDelete.push_back(task);  // deleted once, after the run
    }
    return;
  }
  std::list<TTask*> active;
  active.swap(mActive);
  std::vector<TTask*> removals;
  removals.swap(mToRemove);
  std::vector<TTask*> deletions;
  deletions.swap(mToDelete);
  for (TTask* task : active) {
    if (!Has(removals, task) && !Has(deletions, task)) delete task;
  }
  for (TTask* task : deletions) delete task;
}
