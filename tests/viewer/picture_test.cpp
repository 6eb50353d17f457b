// The viewer's pictures, judged by their pixels: the model is there, framed,
// lit on every face, the right way round, on the background.
#include <gtest/gtest.h>

#include <limits>

#include <sys/xattr.h>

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

// Whatever its position, size or shape, a model fills the frame, centred,
// and nothing of it runs off the frame.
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
      // As a real model had them: a few vertices far out that no triangle uses.
      {"a plate with far vertices no triangle uses",
       Grid(8, 40, {}, {{0, 0, 2e35f}, {0, 0, -2e35f}, {3e34f, 0, 1e35f}, {-1e30f, 5e29f, 0}}), 0.15},
      // Its spikes are a few of its vertices, far beyond a percentile box of the rest.
      {"a sphere with long cones", SpikySphere(8, 2.0f), 0.04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    viewer::Picture picture;
    ASSERT_TRUE(Render(c.file, picture));
    const Coverage m = Measure(picture);
    EXPECT_GT(m.share, c.minShare);
    EXPECT_TRUE(m.WidthShare() >= 0.5 || m.HeightShare() >= 0.5) << m.WidthShare() << " x " << m.HeightShare();
    EXPECT_LT(m.OffCentre(), 12);
    EXPECT_TRUE(m.edgesClear);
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

// A model made Y-up (a post standing along Y) lies with the default Z up,
// and stands with --up y.
TEST_F(ViewerPicture, UpAxisYStandsAModelMadeYUp) {
  WriteFile(root_.DataFile(), Convert(Box(0, 0, 0, 1, 12, 1)).data);
  viewer::Picture picture;
  ASSERT_TRUE(RenderDataFile(picture));
  const Coverage lying = Measure(picture);
  ASSERT_TRUE(viewer_tests::RenderDataFile(root_.DataFile(), root_.Path() / "picture.png", picture, "--up y"));
  const Coverage standing = Measure(picture);
  EXPECT_LT(lying.HeightShare() * 480, lying.WidthShare() * 640);
  EXPECT_GT(standing.HeightShare() * 480, 2 * standing.WidthShare() * 640);
  EXPECT_TRUE(standing.edgesClear);
}

TEST_F(ViewerPicture, SizeIsTheOneAskedFor) {
  WriteFile(root_.DataFile(), Convert(BundledSample()).data);
  viewer::Picture picture;
  ASSERT_TRUE(viewer_tests::RenderDataFile(root_.DataFile(), root_.Path() / "picture.png", picture, "--size 320x400"));
  EXPECT_EQ(picture.width, 320);
  EXPECT_EQ(picture.height, 400);
  const Coverage c = Measure(picture);
  EXPECT_GT(c.share, 0.15);
  EXPECT_TRUE(c.edgesClear);
}

// The faces drawn are those with a place to be drawn: a model whose every
// corner is not a number draws none, and says so.
TEST_F(ViewerPicture, FacesDrawnAreTheFacesWithAPlace) {
  WriteFile(root_.DataFile(), "3\nnan 0 0 0 0 1\n1 nan 0 0 0 1\n0 1 -nan 0 0 1\n\n2\n2 1 0\n1 0 2\n");
  const fs::path png = root_.Path() / "x.png";
  const std::string command = "'" + std::string(GLTEAPOT_EXE) + "' --png '" + png.string() + "' '" +
                              root_.DataFile().string() + "' > '" + (root_.Path() / "out").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(root_.Path() / "out"), "GLTeapot: 0 faces of " + root_.DataFile().string() + " drawn to " + png.string() + "\n");
  viewer::Picture picture;
  std::string error;
  ASSERT_TRUE(viewer::ReadPng(png.string(), picture, error)) << error;
  EXPECT_EQ(Measure(picture).share, 0.0);
}

TEST_F(ViewerPicture, HelpVersionAndUsage) {
  const fs::path out = root_.Path() / "out", err = root_.Path() / "err";
  const auto run = [&](const std::string& args) {
    const std::string command = "'" + std::string(GLTEAPOT_EXE) + "' " + args + " > '" + out.string() + "' 2> '" +
                                err.string() + "' < /dev/null";
    return WEXITSTATUS(std::system(command.c_str()));
  };
  EXPECT_EQ(run("--help"), 0);
  EXPECT_EQ(ReadFile(out).rfind("Usage: GLTeapot [--up AXIS]\n", 0), 0u) << ReadFile(out);
  EXPECT_EQ(ReadFile(err), "");
  EXPECT_EQ(run("--version"), 0);
  EXPECT_EQ(ReadFile(out).rfind("GLTeapot (meshvane) ", 0), 0u) << ReadFile(out);
  for (const char* bad : {"--up w", "--up +z", "--up", "--size 0x480", "--size 640", "--png", "data.file", "--size 64x48",
                          "--png a.png --frobnicate", "--png a.png b c"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(run(bad), 1);
    EXPECT_NE(ReadFile(err).find("Usage: GLTeapot"), std::string::npos);
    EXPECT_EQ(ReadFile(out), "");
  }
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
    EXPECT_EQ(ReadFile(root_.Path() / "out"), "GLTeapot: 12 faces of " + root_.DataFile().string() + " drawn to " + png.string() + "\n");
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

// A pyramid whose apex points along the file's `axis`: with --up that axis,
// the apex is at the top, its base below, whichever axis it is.
TEST_F(ViewerPicture, EveryUpAxisStandsItsModelUp) {
  for (const char* name : {"z", "y", "x", "-z", "-y", "-x"}) {
    SCOPED_TRACE(name);
    const std::string axisName = name;
    const size_t along = size_t(axisName.back() - 'x');  // 0 x, 1 y, 2 z
    const float sign = axisName[0] == '-' ? -1.0f : 1.0f;
    const size_t side1 = (along + 1) % 3, side2 = (along + 2) % 3;
    std::vector<tds::Vertex> v;
    for (const auto& [a, b] : std::vector<std::pair<float, float>>{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
      tds::Vertex corner{0, 0, 0};
      corner[side1] = a;
      corner[side2] = b;
      v.push_back(corner);
    }
    tds::Vertex apex{0, 0, 0};
    apex[along] = 4 * sign;
    v.push_back(apex);
    const std::vector<tds::Face> faces = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {0, 2, 1}, {0, 3, 2}};
    WriteFile(root_.DataFile(), Convert(tds::File(tds::Object("P", v, faces))).data);
    viewer::Picture picture;
    ASSERT_TRUE(viewer_tests::RenderDataFile(root_.DataFile(), root_.Path() / "picture.png", picture, "--up " + axisName));
    const Coverage all = Measure(picture);
    ASSERT_GT(all.share, 0.02);
    const int band = (all.bottom - all.top) / 4;
    const Coverage top = Measure(picture, 0, all.top, 640, band), bottom = Measure(picture, 0, all.bottom - band, 640, band);
    EXPECT_LT(top.WidthShare(), 0.6 * bottom.WidthShare()) << "the apex is not at the top";
  }
}

// The picture's line names the model by the input it was converted from,
// and the picture's path; in a file, byte for byte (a terminal sees control
// bytes escaped: terminal_test.cpp).
TEST_F(ViewerPicture, TheLineNamesTheModelConverted) {
  WriteFile(root_.DataFile(), Convert(fixtures::WorkedExample()).data);
  const std::string source = "/models/te\x1b[2Jnt.3ds";
  if (setxattr(root_.DataFile().c_str(), "user.meshvane.source", source.data(), source.size(), 0) != 0) {
    GTEST_SKIP() << "the file system keeps no extended attributes";
  }
  const fs::path png = root_.Path() / "x.png", out = root_.Path() / "out";
  const std::string command = "'" + std::string(GLTEAPOT_EXE) + "' --png '" + png.string() + "' '" +
                              root_.DataFile().string() + "' > '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(out), "GLTeapot: 12 faces of te\x1b[2Jnt.3ds drawn to " + png.string() + "\n");
}

// Where the picture cannot go, the viewer says why, ends with status 3 and
// leaves nothing behind.
TEST_F(ViewerPicture, APictureThatCannotBeWrittenSaysWhy) {
  WriteFile(root_.DataFile(), Convert(fixtures::WorkedExample()).data);
  fs::create_directories(root_.Path() / "pictures");
  struct Case {
    const char* name;
    std::string picture;
    std::string preload;  // the fault injector's settings, when a call is to fail
    std::string error;
  } cases[] = {
      {"a folder that is not there", (root_.Path() / "missing/x.png").string(), "",
       "GLTeapot: cannot write " + (root_.Path() / "missing/x.png").string() + ": No such file or directory\n"},
      {"a folder's name", (root_.Path() / "pictures/").string(), "",
       "GLTeapot: cannot write " + (root_.Path() / "pictures/").string() + ": not a file name\n"},
      {"a rename that fails", (root_.Path() / "pictures/x.png").string(),
       "MESHVANE_FAULT=rename:1:28 MESHVANE_FAULT_SCOPE='" + (root_.Path() / "pictures").string() +
           "' ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD='" + MESHVANE_FAULT_LIB + "' ",
       "GLTeapot: cannot put the picture at " + (root_.Path() / "pictures/x.png").string() +
           ": No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path err = root_.Path() / "err";
    const std::string command = "env " + c.preload + "'" + std::string(GLTEAPOT_EXE) + "' --png '" + c.picture +
                                "' '" + root_.DataFile().string() + "' > /dev/null 2> '" + err.string() + "'";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 3);
    EXPECT_EQ(ReadFile(err), c.error);
    EXPECT_TRUE(fs::is_empty(root_.Path() / "pictures")) << "a new file was left";
  }
}

}  // namespace
