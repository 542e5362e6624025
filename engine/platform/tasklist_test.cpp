/*
 * Tests TTaskList with Probe tasks that log each run and their own deletion to a shared vector.
 * The expected logs therefore show run order, skipped tasks and how often each task is deleted.
 * Cases include removal, DeleteAll and adding from inside a run, a nested RunAll, and the
 * destructor.
 */
#include "engine/platform/tasklist.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A task that logs its runs and deletion and runs a scripted body.
struct Probe : TTask {
  Probe(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
  // Logging "~name" makes a double deletion show up twice.
  ~Probe() override { log->push_back("~" + name); }
  // readyPass of -1 means ready on every pass.
  bool Ready(int pass) override { return readyPass < 0 || pass == readyPass; }
  bool DoTask() override {
    log->push_back(name);
    if (body) body();
    // Returning false with keep unset marks the task finished, so the list deletes it.
    return keep;
  }
  std::string name;
  std::vector<std::string>* log;
  std::function<void()> body;
  bool keep = true;
  int readyPass = -1;
};

class TaskListTest : public ::testing::Test {
 protected:
  // The list takes ownership.
  Probe* Make(const char* name) {
    Probe* p = new Probe(name, &log);
    list.Add(p);
    return p;
  }
  std::vector<std::string> log;
  TTaskList list;
};

using Log = std::vector<std::string>;

TEST_F(TaskListTest, RunsInOrderAndDeletesFinishedTasks) {
  Probe* a = Make("a");
  Make("b")->keep = false;
  a->readyPass = 1;
  list.RunAll(0);
  // b finishes in pass 0 and is deleted at once; a is only ready in pass 1.
  EXPECT_EQ(log, (Log{"b", "~b"}));
  log.clear();
  list.RunAll(1);
  EXPECT_EQ(log, (Log{"a"}));
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(TaskListTest, RemovalDuringRunIsDeferredAndSkipsTheTask) {
  Probe* a = Make("a");
  Probe* b = Make("b");
  Probe* c = Make("c");
  a->body = [&] {
    // b is only queued for removal during the run, and the run then skips it.
    EXPECT_TRUE(list.Remove(b));
    EXPECT_TRUE(list.Remove(b));  // twice in one run is harmless
    EXPECT_TRUE(list.Remove(a));  // itself
  };
  list.RunAll(0);
  EXPECT_EQ(log, (Log{"a", "c"}));
  EXPECT_FALSE(list.Contains(a));
  EXPECT_FALSE(list.Contains(b));
  EXPECT_TRUE(list.Contains(c));
  // Removal never deletes, so the test frees a and b itself.
  EXPECT_FALSE(list.Remove(a));  // gone, and removal never deletes
  delete a;
  delete b;
  log.clear();
  list.RunAll(0);
  EXPECT_EQ(log, (Log{"c"}));
}

TEST_F(TaskListTest, SelfRemovalAndFinishingInOneRunDeletesOnce) {
  Probe* a = Make("a");
  Make("b");
  a->keep = false;
  a->body = [&] { list.Remove(a); };
  list.RunAll(0);
  // a removed itself and then finished at the top level: it is deleted once, its queued removal is
  // dropped, and b still runs.
  EXPECT_EQ(log, (Log{"a", "~a", "b"}));
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(TaskListTest, DeleteAllDuringRunDeletesEveryTaskOnceAfterwards) {
  Probe* a = Make("a");
  Make("b");
  Make("c");
  a->body = [&] {
    list.DeleteAll();
    list.DeleteAll();
    log.push_back("after DeleteAll");
  };
  list.RunAll(0);
  // b and c are skipped once queued, and all three are deleted after the run, in list order.
  EXPECT_EQ(log, (Log{"a", "after DeleteAll", "~a", "~b", "~c"}));
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(TaskListTest, TaskFinishingAfterDeleteAllInTheSameRunIsDeletedOnce) {
  Probe* a = Make("a");
  Make("b");
  a->keep = false;
  a->body = [&] { list.DeleteAll(); };
  list.RunAll(0);
  // a finishes after being queued by DeleteAll; it is deleted at once and taken off the deletion
  // queue, so it is deleted only once.
  EXPECT_EQ(log, (Log{"a", "~a", "~b"}));
}

TEST_F(TaskListTest, TasksAddedDuringRunAreKeptAndDestructorDeletesAll) {
  Probe* a = Make("a");
  Make("b");
  a->body = [&] {
    // The Count guard adds exactly one task.
    if (list.Count() < 3) list.Add(new Probe("late", &log));
  };
  list.RunAll(0);
  EXPECT_EQ(list.Count(), 3);
  // The next node is taken before a task runs: a task added by "a" comes
  // after "b" and still runs in this pass; one added by the last task waits.
  EXPECT_EQ(log, (Log{"a", "b", "late"}));
  log.clear();
  Probe* last = Make("last");
  last->body = [&] {
    if (list.Count() < 5) list.Add(new Probe("later", &log));
  };
  list.RunAll(0);
  EXPECT_EQ(log, (Log{"a", "b", "late", "last"}));
  log.clear();
  list.RunAll(0);
  EXPECT_EQ(log, (Log{"a", "b", "late", "last", "later"}));
  log.clear();
  {
    // The destructor deletes every task still in the list.
    TTaskList local;
    local.Add(new Probe("x", &log));
    local.Add(new Probe("y", &log));
  }
  EXPECT_EQ(log, (Log{"~x", "~y"}));
}

TEST_F(TaskListTest, RunInsideARunDefersEveryChangeToTheOuterEnd) {
  // A task that pumps events runs the list again from inside its own run.
  Probe* pump = Make("pump");
  Probe* done = Make("done");
  Probe* leaving = Make("leaving");
  Make("stays");
  done->keep = false;
  leaving->body = [&] { list.Remove(leaving); };
  int depth = 0;
  pump->body = [&] {
    // Only the first pump call runs the list again; the inner call returns at once.
    if (depth++ > 0) return;
    list.RunAll(0);
    EXPECT_TRUE(list.IsRunning());  // the outer run is still going
    EXPECT_TRUE(list.Contains(done));
    log.push_back("inner end");
  };
  list.RunAll(0);
  // The inner run defers done's deletion and leaving's removal, so the outer run skips both;
  // "~done" comes only when the outer run ends.
  EXPECT_EQ(log, (Log{"pump", "pump", "done", "leaving", "stays", "inner end", "stays", "~done"}));
  EXPECT_FALSE(list.IsRunning());
  // pump and stays remain.
  EXPECT_EQ(list.Count(), 2);
  EXPECT_FALSE(list.Contains(leaving));
  // leaving was removed, not deleted.
  delete leaving;
}

}  // namespace
