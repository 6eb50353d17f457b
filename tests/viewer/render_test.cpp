// The drawing's budget, in a process of its own (Mesa's lasting allocations
// stay out of the test's leak check): a drawing ends early when its time is
// up or the user asks for something, and says how much it drew.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "viewer/egl_context.h"
#include "viewer/framing.h"
#include "viewer/render.h"

namespace {

// 50,000 small triangles side by side.
viewer::Model Strip() {
  viewer::Model m;
  for (uint32_t t = 0; t < 50000; ++t) {
    const float x = float(t) * 1e-3f;
    m.positions.insert(m.positions.end(), {x, 0, 0, x + 1e-3f, 0, 0, x, 1, 0});
    m.normals.insert(m.normals.end(), {0, 0, 1, 0, 0, 1, 0, 0, 1});
    m.indices.insert(m.indices.end(), {3 * t, 3 * t + 1, 3 * t + 2});
  }
  return m;
}

// The triangles Draw says it drew under `budget`, or -1 when no context could be made.
long long DrawnUnder(const viewer::DrawBudget& budget) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    viewer::EglContext egl;
    std::string error;
    long long drawn = -1;
    if (egl.InitHeadless(64, 48, error)) {
      const viewer::Model m = Strip();
      drawn = (long long)viewer::Draw(m, viewer::FrameModel(m), viewer::View{}, 64, 48, budget);
    }
    (void)!write(ends[1], &drawn, sizeof drawn);
    _exit(0);
  }
  close(ends[1]);
  long long drawn = -1;
  if (read(ends[0], &drawn, sizeof drawn) != ssize_t(sizeof drawn)) drawn = -1;
  close(ends[0]);
  waitpid(child, nullptr, 0);
  return drawn;
}

TEST(ViewerRender, ADrawingStopsWhenItsBudgetIsSpentOrTheUserAsks) {
  struct Case {
    const char* name;
    viewer::DrawBudget budget;
    bool whole;
  } cases[] = {
      {"no budget: all of it", {}, true},
      {"a budget spent: the first run only", {std::chrono::steady_clock::now(), {}}, false},
      {"the user asks: the first run only", {std::chrono::steady_clock::time_point::max(), [] { return true; }}, false},
      {"the user asks nothing", {std::chrono::steady_clock::time_point::max(), [] { return false; }}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long long drawn = DrawnUnder(c.budget);
    ASSERT_GE(drawn, 0) << "no OpenGL context";
    if (c.whole) {
      EXPECT_EQ(drawn, 50000);
    } else {
      EXPECT_GT(drawn, 0);
      EXPECT_LT(drawn, 50000);
    }
  }
}

}  // namespace
