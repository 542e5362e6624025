// Counts the rewrites of a preferences file from outside the store: every
// rewrite renames a finished file onto the name, which a watch on the
// folder sees as one file moved in.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

class TPrefsRewrites {
 public:
  // `folder`: where the file lies (made when missing); `name`: its name there.
  explicit TPrefsRewrites(const std::string& folder, std::string name = "prefs.dat") : mName(std::move(name)) {
    mkdir(folder.c_str(), 0755);
    mFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The names moved away are watched too: the system merges an event into
    // an identical one still unread, and every rewrite's move away from the
    // temporary name comes between two moves onto the file.
    if (mFd < 0 || inotify_add_watch(mFd, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO) < 0) {
      ADD_FAILURE() << "cannot watch " << folder;
    }
  }
  ~TPrefsRewrites() {
    if (mFd >= 0) close(mFd);
  }
  TPrefsRewrites(const TPrefsRewrites&) = delete;
  TPrefsRewrites& operator=(const TPrefsRewrites&) = delete;

  // The rewrites since the last call (or since the watch began).
  int Take() {
    int count = 0;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t got; (got = read(mFd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_Q_OVERFLOW) ADD_FAILURE() << "the watch lost events";
        if ((event->mask & IN_MOVED_TO) && event->len > 0 && mName == event->name) ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  }

 private:
  std::string mName;
  int mFd = -1;
};
