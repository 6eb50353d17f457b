// The viewer's pictures, judged by their pixels: the model is there, framed,
// lit on every face, the right way round, on the background.
#include <gtest/gtest.h>

#include <limits>

#include "tests/support/fixtures.h"
#include "tests/viewer/pictures.h"

namespace {

using namespace viewer_tests;

class ViewerPicture : public ::testing::Test {
 protected:
  // Converts `file` into the root's data file and renders it headless.
  ::testing::AssertionResult Render(const tds::Bytes& file, viewer::Picture& picture) {
    WriteFile(root_.DataFile(), Convert(file).data);
    return RenderDataFile(picture);
  }
  ::testing::AssertionResult RenderDataFile(viewer::Picture& picture) {
    return viewer_tests::RenderDataFile(root_.DataFile(), root_.Path() / "picture.png", picture);
  }
  ScratchRoot root_;
};

TEST_F(ViewerPicture, TeapotIsShownShadedOnTheBackground) {
  viewer::Picture picture;
  ASSERT_TRUE(Render(BundledSample(), picture));
  ASSERT_EQ(picture.width, 640);
  const Coverage c = Measure(picture);
  EXPECT_GT(c.share, 0.15);
  EXPECT_LT(c.share, 0.7);
  EXPECT_GT(c.shades, 40);  // lit by varying normals, not a flat silhouette
  EXPECT_TRUE(c.cornersClear);
  EXPECT_LT(c.OffCentre(), 25);
  // The file's normals are means of unequal face normals and the model is
  // scaled: drawn without making them unit length again, the teapot is lit
  // far too brightly or too darkly.
  EXPECT_GT(c.brightness, 0.47);
  EXPECT_LT(c.brightness, 0.57);
}

// Whatever its position, size or shape, a model fills the frame, centred.
TEST_F(ViewerPicture, EveryModelIsFramed) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    tds::Bytes file;
    double minShare;  // of the frame's pixels, to tell an area from a line
  } cases[] = {
      {"a house far from the origin", Box(5000, -3000, 200, 10, 8, 6), 0.2},
      {"a tiny part", Box(0.001f, 0.001f, 0.001f, 0.002f, 0.001f, 0.003f), 0.2},
      {"a flat plate", Grid(8, 40), 0.15},
      {"a plate with one vertex far out", Grid(20, 40, {{4e6f, 4e6f, 4e6f}}), 0.15},
      {"a plate with an infinite vertex", Grid(8, 40, {{inf, 0, 0}}), 0.15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    viewer::Picture picture;
    ASSERT_TRUE(Render(c.file, picture));
    const Coverage m = Measure(picture);
    EXPECT_GT(m.share, c.minShare);
    EXPECT_TRUE(m.WidthShare() >= 0.5 || m.HeightShare() >= 0.5) << m.WidthShare() << " x " << m.HeightShare();
    EXPECT_LT(m.OffCentre(), 12);
  }
}

// An open box seen from above shows its inner walls, the backs of its faces:
// they are lit with the flipped normal, not left dark with the ambient
// light alone (about a sixth of the picture when lit from one side only).
TEST_F(ViewerPicture, BackFacesAreLit) {
  viewer::Picture picture;
  ASSERT_TRUE(Render(Box(0, 0, 0, 10, 10, 10, true), picture));
  const Coverage c = Measure(picture);
  ASSERT_GT(c.share, 0.2);
  EXPECT_LT(c.unlit, 0.05);
  EXPECT_GT(c.brightness, 0.25);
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

// Without a display, or with one that cannot be opened, a plain start
// renders beside the data file and says so.
TEST_F(ViewerPicture, WithoutADisplayThePictureGoesBesideTheDataFile) {
  WriteFile(root_.DataFile(), Convert(fixtures::WorkedExample()).data);
  const fs::path png = root_.Etc() / "teapot.png";
  for (const char* display : {"env -u DISPLAY", "env DISPLAY=:65000"}) {
    SCOPED_TRACE(display);
    fs::remove(png);
    const std::string command = std::string(display) + " MESHVANE_BEOS_ROOT='" + root_.Path().string() + "' '" +
                                GLTEAPOT_EXE + "' > '" + (root_.Path() / "out").string() + "' 2> '" +
                                (root_.Path() / "err").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(root_.Path() / "err");
    EXPECT_TRUE(fs::exists(png));
    EXPECT_EQ(ReadFile(root_.Path() / "out"), "GLTeapot: 12 faces drawn to " + png.string() + "\n");
  }
  EXPECT_EQ(ReadFile(root_.Path() / "err"),
            "GLTeapot: cannot open the display :65000\nGLTeapot: drawing a picture instead\n");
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

}  // namespace
