/*
 * Tests two rules of the installed backend: exit() leaves it undestroyed, and SetBackend(nullptr)
 * destroys it and puts the null backend back.
 */
#include "oslayer/backend/backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Ends the process with a status of its own when it is destroyed.
class TellingBackend final : public backend::Backend {
 public:
  // Exiting with status 3 here turns any destruction during exit into a wrong exit code, which the
  // death test below would catch.
  ~TellingBackend() override { std::_Exit(3); }
  const char* GetName() const override { return "telling"; }
  void PresentFrame(const backend::FrameView&) override {}
  void MarkFrameDirty() override {}
  bool OpenAudio(int, int, backend::AudioSource*) override { return false; }
  void CloseAudio() override {}
};

TEST(BackendDeathTest, ExitWhileABackendIsInstalledLeavesItAlone) {
  // The threadsafe style runs the death statement in a freshly started child process, so this
  // backend is installed only there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        backend::SetBackend(std::make_unique<TellingBackend>());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(BackendTest, RemovingTheBackendDestroysItAndLeavesTheNullOne) {
  struct Counted final : backend::Backend {
    explicit Counted(int* destroyed) : destroyed(destroyed) {}
    ~Counted() override { ++*destroyed; }
    const char* GetName() const override { return "counted"; }
    void PresentFrame(const backend::FrameView&) override {}
    void MarkFrameDirty() override {}
    bool OpenAudio(int, int, backend::AudioSource*) override { return false; }
    void CloseAudio() override {}
    int* destroyed;
  };
  int destroyed = 0;
  backend::SetBackend(std::make_unique<Counted>(&destroyed));
  EXPECT_STREQ(backend::GetBackend().GetName(), "counted");
  backend::SetBackend(nullptr);
  // Replacing the owned pointer deletes the old backend at once, so the count is exactly 1 before
  // anything else runs.
  EXPECT_EQ(destroyed, 1);
  EXPECT_STREQ(backend::GetBackend().GetName(), "null");
}

}  // namespace
