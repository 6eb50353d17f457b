// The viewer's pictures, judged by their pixels: the model is there, shaded,
// the right way round, on the background.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "tests/support/convert.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "viewer/png_io.h"

namespace {

using namespace testing_support;

struct Coverage {
  double share = 0;           // of all pixels, those that are not background
  int shades = 0;             // distinct brightness levels among them
  bool cornersClear = false;  // the four corners are background
  int left = 0, right = 0, top = 0, bottom = 0;  // bounds of the model's pixels
  const viewer::Picture* picture = nullptr;
  bool Covered(int x, int y) const;
};

bool IsBackground(const viewer::Picture& p, int x, int y) {
  const uint8_t* px = &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
  // The clear colour is (20, 23, 36); allow for a window border's rounding.
  return std::abs(px[0] - 20) <= 3 && std::abs(px[1] - 23) <= 3 && std::abs(px[2] - 36) <= 3;
}

bool Coverage::Covered(int x, int y) const { return !IsBackground(*picture, x, y); }

Coverage Measure(const viewer::Picture& p, int x0 = 0, int y0 = 0, int w = -1, int h = -1) {
  if (w < 0) w = p.width;
  if (h < 0) h = p.height;
  Coverage c;
  c.picture = &p;
  c.left = x0 + w;
  c.top = y0 + h;
  c.right = c.bottom = -1;
  bool seen[256] = {};
  long covered = 0;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      if (IsBackground(p, x, y)) continue;
      ++covered;
      const uint8_t* px = &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
      seen[(px[0] * 3 + px[1] * 6 + px[2]) / 10] = true;
      c.left = std::min(c.left, x);
      c.right = std::max(c.right, x);
      c.top = std::min(c.top, y);
      c.bottom = std::max(c.bottom, y);
    }
  }
  c.share = double(covered) / (double(w) * double(h));
  for (bool s : seen) c.shades += s;
  c.cornersClear = IsBackground(p, x0, y0) && IsBackground(p, x0 + w - 1, y0) && IsBackground(p, x0, y0 + h - 1) &&
                   IsBackground(p, x0 + w - 1, y0 + h - 1);
  return c;
}

// Share of covered pixels in a part of the model's bounds, given as fractions.
double ShareIn(const Coverage& c, double fx0, double fy0, double fx1, double fy1) {
  const int x0 = c.left + int((c.right - c.left) * fx0), x1 = c.left + int((c.right - c.left) * fx1);
  const int y0 = c.top + int((c.bottom - c.top) * fy0), y1 = c.top + int((c.bottom - c.top) * fy1);
  long covered = 0, all = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x, ++all) covered += c.Covered(x, y);
  }
  return all ? double(covered) / double(all) : 0;
}

class ViewerPicture : public ::testing::Test {
 protected:
  // Converts `file` into the root's data file and renders it headless into
  // `picture`; a failed render fails the test instead of leaving an empty
  // picture for the measures to index.
  ::testing::AssertionResult Render(const tds::Bytes& file, viewer::Picture& picture) {
    WriteFile(root_.DataFile(), Convert(file).data);
    return RenderDataFile(picture);
  }
  ::testing::AssertionResult RenderDataFile(viewer::Picture& picture) {
    const fs::path png = root_.Path() / "picture.png";
    fs::remove(png);
    const std::string command = std::string("'") + GLTEAPOT_EXE + "' --png '" + png.string() + "' '" +
                                root_.DataFile().string() + "' > /dev/null";
    const int status = std::system(command.c_str());
    if (status != 0) return ::testing::AssertionFailure() << "the viewer ended with status " << status;
    std::string error;
    if (!viewer::ReadPng(png.string(), picture, error)) return ::testing::AssertionFailure() << error;
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != size_t(picture.width) * size_t(picture.height) * 4)
      return ::testing::AssertionFailure() << "an empty picture";
    return ::testing::AssertionSuccess();
  }
  ScratchRoot root_;
};

tds::Bytes BundledSample() {
  const std::string bytes = ReadFile(fs::path(MESHVANE_SOURCE_DIR) / "samples/teapot.3ds");
  return tds::Bytes(bytes.begin(), bytes.end());
}

TEST_F(ViewerPicture, TeapotIsShownShadedOnTheBackground) {
  viewer::Picture picture;
  ASSERT_TRUE(Render(BundledSample(), picture));
  ASSERT_EQ(picture.width, 640);
  const Coverage c = Measure(picture);
  EXPECT_GT(c.share, 0.15);
  EXPECT_LT(c.share, 0.7);
  EXPECT_GT(c.shades, 40);  // lit by varying normals, not a flat silhouette
  EXPECT_TRUE(c.cornersClear);
  // Centred: the model's bounds straddle the middle of the picture.
  EXPECT_LT(c.left, 320);
  EXPECT_GT(c.right, 320);
}

// A right triangle in the file's X-Z plane with its right angle at the
// origin, seen from the front at three-quarters: its upright edge (along Z)
// is its left side, the hypotenuse falls to the right. A mirrored picture
// has the upright edge on the right instead.
TEST_F(ViewerPicture, ModelIsTheRightWayRound) {
  viewer::Picture picture;
  ASSERT_TRUE(Render(tds::File(tds::Object("L", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}})), picture));
  const Coverage c = Measure(picture);
  ASSERT_GT(c.share, 0.05);
  EXPECT_GT(ShareIn(c, 0.03, 0.3, 0.25, 0.6), 0.95);  // left, half way up: covered
  EXPECT_LT(ShareIn(c, 0.6, 0.05, 0.95, 0.4), 0.05);  // upper right: empty
}

TEST_F(ViewerPicture, EmptyDataFileGivesAnEmptyPicture) {
  WriteFile(root_.DataFile(), std::string());
  viewer::Picture picture;
  ASSERT_TRUE(RenderDataFile(picture));
  const Coverage c = Measure(picture);
  EXPECT_EQ(c.share, 0.0);
}

// Without a display, a plain start renders beside the data file.
TEST_F(ViewerPicture, WithoutADisplayThePictureGoesBesideTheDataFile) {
  WriteFile(root_.DataFile(), Convert(fixtures::WorkedExample()).data);
  const std::string command = "env -u DISPLAY MESHVANE_BEOS_ROOT='" + root_.Path().string() + "' '" + GLTEAPOT_EXE +
                              "' > '" + (root_.Path() / "out").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const fs::path png = root_.Etc() / "teapot.png";
  EXPECT_TRUE(fs::exists(png));
  EXPECT_NE(ReadFile(root_.Path() / "out").find(png.string()), std::string::npos);
}

TEST_F(ViewerPicture, MalformedDataFileGetsItsLineAndStatus) {
  WriteFile(root_.DataFile(), "3\n0 0 0 0 0 1\n");
  const std::string command = "'" + std::string(GLTEAPOT_EXE) + "' --png '" + (root_.Path() / "x.png").string() +
                              "' '" + root_.DataFile().string() + "' 2> '" + (root_.Path() / "err").string() + "'";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(ReadFile(root_.Path() / "err").find("teapot.data: line 3: the file ends"), std::string::npos);
  EXPECT_FALSE(fs::exists(root_.Path() / "x.png"));
}

// The window path on a virtual X server: a screenshot of the screen shows
// the model in the viewer's window.
TEST_F(ViewerPicture, WindowShowsTheModelUnderXvfb) {
  if (std::system("command -v Xvfb > /dev/null && command -v import > /dev/null") != 0) {
    GTEST_SKIP() << "needs Xvfb and ImageMagick's import";
  }
  WriteFile(root_.DataFile(), Convert(BundledSample()).data);
  // Xvfb picks a free display itself and tells its number through a pipe,
  // so runs side by side never share a server.
  const fs::path log = root_.Path() / "xvfb.log";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t xvfb = fork();
  if (xvfb == 0) {
    close(ready[0]);
    freopen(log.c_str(), "w", stderr);
    const std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(ready[1]);
  std::string number;
  char digit;
  while (read(ready[0], &digit, 1) == 1 && digit != '\n') number.push_back(digit);
  close(ready[0]);
  const std::string display = ":" + number;
  const bool up = !number.empty();
  ASSERT_TRUE(up) << ReadFile(log);

  pid_t shown = fork();
  if (shown == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("MESHVANE_BEOS_ROOT", root_.Path().c_str(), 1);
    execl(GLTEAPOT_EXE, GLTEAPOT_EXE, nullptr);
    _exit(127);
  }
  const fs::path shot = root_.Path() / "screen.png";
  Coverage c;
  viewer::Picture picture;
  for (int i = 0; i < 50; ++i) {  // until the first frames are up
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (std::system(("DISPLAY=" + display + " import -window root '" + shot.string() + "' 2>/dev/null").c_str()) != 0)
      continue;
    std::string error;
    if (!viewer::ReadPng(shot.string(), picture, error)) continue;
    c = Measure(picture, 0, 0, 640, 480);  // the window, at the origin without a window manager
    if (c.share > 0.15 && c.share < 0.9 && c.shades > 40 && c.cornersClear) break;  // a frame is up
  }
  kill(shown, SIGTERM);
  kill(xvfb, SIGTERM);
  waitpid(shown, nullptr, 0);
  waitpid(xvfb, nullptr, 0);
  EXPECT_GT(c.share, 0.15);
  EXPECT_GT(c.shades, 40);
  EXPECT_TRUE(c.cornersClear);
}

}  // namespace
