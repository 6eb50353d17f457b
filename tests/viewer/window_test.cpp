// The viewer's window on a virtual X server: it shows the model, stays out
// of the way of the converter's caller, and there is one window per root.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/support/fixtures.h"
#include "tests/support/steering.h"
#include "tests/support/terminal.h"
#include "tests/viewer/pictures.h"
#include "viewer/window_lock.h"

namespace {

using namespace viewer_tests;
using namespace std::chrono_literals;

// A virtual X server of the test's own: Xvfb picks a free display and tells
// its number through a pipe, so runs side by side never share a server.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const fs::path& log) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its server along
      close(ready[0]);
      if (freopen(log.c_str(), "w", stderr) == nullptr) _exit(127);
      const std::string fd = std::to_string(ready[1]);
      // -noreset: a server that resets when its last client leaves refuses
      // connections for a moment, and a test may have no client open.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset",
             nullptr);
      _exit(127);
    }
    close(ready[1]);
    // The number's line, waited for 30 s at most: a server that never
    // answers leaves the display unnamed and its tests fail.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (char digit = 0; digit != '\n';) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{ready[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0 || read(ready[0], &digit, 1) != 1) {
        number.clear();
        break;
      }
      if (digit != '\n') number.push_back(digit);
    }
    close(ready[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    (void)WaitStatus(pid_, 30);  // killed outright if the server ignores the request
  }
  const std::string& Name() const { return name_; }

  // The screen's top-left 640 x 480, where the window lies without a window
  // manager; false while it cannot be taken.
  bool Shot(const fs::path& png, viewer::Picture& picture) const {
    const std::string command = "DISPLAY=" + name_ + " import -window root '" + png.string() + "' 2>/dev/null";
    std::string error;
    return std::system(command.c_str()) == 0 && viewer::ReadPng(png.string(), picture, error) &&
           picture.width >= 640 && picture.height >= 480;
  }

  // The windows on the screen whose UTF-8 title (_NET_WM_NAME, and WM_NAME
  // the same) starts with `title`, through a connection of our own; with
  // `key`, each is sent a press of that key; `className` gets the WM_CLASS
  // class of the last one.
  int WindowsNamed(const std::string& title, KeySym key = NoSymbol, std::string* className = nullptr) const {
    Display* display = XOpenDisplay(name_.c_str());
    if (display == nullptr) return -1;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    int named = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count; ++i) {
      const std::string name = Property(display, children[i], "_NET_WM_NAME");
      if (!name.empty() && name == Property(display, children[i], "WM_NAME")) {
        const bool match = name.rfind(title, 0) == 0;
        named += match;
        XClassHint hint{};
        if (match && className != nullptr && XGetClassHint(display, children[i], &hint)) {
          *className = hint.res_class;
          XFree(hint.res_name);
          XFree(hint.res_class);
        }
        if (match && key != NoSymbol) {
          XEvent press{};
          press.xkey.type = KeyPress;
          press.xkey.display = display;
          press.xkey.window = children[i];
          press.xkey.root = root;
          press.xkey.keycode = XKeysymToKeycode(display, key);
          XSendEvent(display, children[i], True, KeyPressMask, &press);
        }
      }
    }
    if (children != nullptr) XFree(children);
    XCloseDisplay(display);
    return named;
  }

  // Presses and releases mouse `button` over each window titled `title...`,
  // as a synthetic event; the number of windows.
  int Click(const std::string& title, unsigned button) const {
    Display* display = XOpenDisplay(name_.c_str());
    if (display == nullptr) return -1;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    int clicked = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count; ++i) {
      if (Property(display, children[i], "_NET_WM_NAME").rfind(title, 0) != 0) continue;
      ++clicked;
      for (int type : {ButtonPress, ButtonRelease}) {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.display = display;
        e.xbutton.window = children[i];
        e.xbutton.root = root;
        e.xbutton.button = button;
        e.xbutton.x = e.xbutton.y = 100;
        XSendEvent(display, children[i], True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
      }
    }
    if (children != nullptr) XFree(children);
    XCloseDisplay(display);
    return clicked;
  }

 private:
  static std::string Property(Display* display, Window window, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 16, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr) {
      value.assign(reinterpret_cast<char*>(data), items);
      XFree(data);
    }
    return value;
  }

  pid_t pid_ = -1;
  std::string name_;
};

// What a frame should look like, said in words for a failure.
struct Look {
  const char* expected;
  std::function<bool(const Coverage&)> matches;
};
const Look kTeapot = {"the teapot: 15 to 90 % of the window covered, over 40 shades, the corners clear",
                      [](const Coverage& c) { return c.share > 0.15 && c.share < 0.9 && c.shades > 40 && c.cornersClear; }};
// The flat plate: one normal, so a handful of shades at its edges only.
const Look kPlate = {"the plate: over 10 % of the window covered, under 25 shades, the corners clear",
                     [](const Coverage& c) { return c.share > 0.1 && c.shades < 25 && c.cornersClear; }};

class ViewerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v Xvfb > /dev/null && command -v import > /dev/null") != 0) {
      GTEST_SKIP() << "needs Xvfb and ImageMagick's import";
    }
    display_ = std::make_unique<VirtualDisplay>(root_.Path() / "xvfb.log");
    ASSERT_FALSE(display_->Name().empty()) << ReadFile(root_.Path() / "xvfb.log");
  }

  // Starts the viewer as a user at the display would; its standard error
  // to `err` when given.
  pid_t StartViewer(const fs::path& err = {}) {
    pid_t pid = fork();
    if (pid == 0) {
      if (!err.empty() && freopen(err.c_str(), "w", stderr) == nullptr) _exit(127);
      setenv("DISPLAY", display_->Name().c_str(), 1);
      setenv("MESHVANE_BEOS_ROOT", root_.Path().c_str(), 1);
      execl(GLTEAPOT_EXE, GLTEAPOT_EXE, nullptr);
      _exit(127);
    }
    return pid;
  }

  // Waits for a frame on the screen that looks as `look` says. On failure
  // the last screen seen is kept beside the test (the scratch root goes)
  // and the message says what was expected and what was measured.
  ::testing::AssertionResult ShowsFrame(const Look& look) {
    Coverage c;
    bool shot = false;
    for (int i = 0; i < 75; ++i) {
      std::this_thread::sleep_for(200ms);
      if (!display_->Shot(root_.Path() / "screen.png", screen_)) continue;
      shot = true;
      c = Measure(screen_, 0, 0, 640, 480);
      if (look.matches(c)) return ::testing::AssertionSuccess();
    }
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path kept = fs::absolute(std::string("screen-") + test->test_suite_name() + "." + test->name() + ".png");
    std::error_code ignored;
    if (shot) fs::copy_file(root_.Path() / "screen.png", kept, fs::copy_options::overwrite_existing, ignored);
    auto failure = ::testing::AssertionFailure() << "expected " << look.expected << "; ";
    if (!shot) return failure << "no screenshot could be taken";
    return failure << "the last screen had " << c.share * 100 << " % covered, " << c.shades << " shades, corners "
                   << (c.cornersClear ? "clear" : "covered") << " (kept as " << kept.string() << ")";
  }

  // The pid in the window lock once one is there, or 0.
  long WindowHolder() {
    const fs::path lock = viewer::LockPathFor(root_.DataFile().string());
    for (int i = 0; i < 100; ++i) {
      const std::string text = ReadFile(lock);
      if (!text.empty() && text.back() == '\n') return std::stol(text);
      std::this_thread::sleep_for(50ms);
    }
    return 0;
  }
  bool LockGone() {
    for (int i = 0; i < 100; ++i, std::this_thread::sleep_for(50ms))
      if (!fs::exists(viewer::LockPathFor(root_.DataFile().string()))) return true;
    return false;
  }

  ScratchRoot root_;
  std::unique_ptr<VirtualDisplay> display_;
  viewer::Picture screen_;
};

TEST_F(ViewerWindow, ShowsTheModelAndLeavesNothingBehind) {
  WriteFile(root_.DataFile(), Convert(BundledSample()).data);
  const pid_t viewer = StartViewer();
  EXPECT_TRUE(ShowsFrame(kTeapot));
  std::string className;
  EXPECT_EQ(display_->WindowsNamed("GLTeapot: " + root_.DataFile().string() + " \u2014 6320 faces", NoSymbol, &className), 1);
  EXPECT_EQ(className, "GLTeapot");
  EXPECT_EQ(WindowHolder(), viewer);
  EXPECT_EQ(display_->WindowsNamed("GLTeapot", XK_q), 1);
  EXPECT_EQ(WaitStatus(viewer, 30), 0);
  EXPECT_EQ(root_.StrayFiles(), std::vector<std::string>{});
}

// With a display, a conversion whose output goes through a pipe ends the
// pipe at once, while its window stays open.
TEST_F(ViewerWindow, ConversionThroughAPipeReturnsWhileTheWindowIsOpen) {
  fs::copy_file(GLTEAPOT_EXE, root_.Apps() / "GLTeapot");
  const fs::path input = root_.Path() / "teapot.3ds";
  WriteFile(input, BundledSample());
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t converter = StartConverter({input.string()}, root_.Path(), root_.Path() / "out", root_.Path() / "err",
                                         [&] {
                                           setenv("DISPLAY", display_->Name().c_str(), 1);
                                           dup2(ends[1], 1);
                                         });
  close(ends[1]);
  std::string report;
  bool ended = false;
  for (int waited = 0; waited < 300 && !ended; ++waited) {  // a guard against a hang, not a timing
    pollfd readable{ends[0], POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(ends[0], chunk, sizeof chunk);
    if (n <= 0) ended = true;
    if (n > 0) report.append(chunk, size_t(n));
  }
  close(ends[0]);
  EXPECT_TRUE(ended) << "the pipe was still held open";
  EXPECT_EQ(WaitStatus(converter), 0);
  EXPECT_NE(report.find("Translation Complete."), std::string::npos);
  const long viewer = WindowHolder();
  ASSERT_GT(viewer, 0);
  EXPECT_TRUE(ShowsFrame(kTeapot));
  kill(pid_t(viewer), SIGTERM);
  EXPECT_TRUE(LockGone()) << "the window lock was still there after the window closed";
}

// A second conversion while the window is open: its viewer hands the new
// model to the open window and ends; one window remains, showing it.
TEST_F(ViewerWindow, SecondStartOnTheSameRootShowsTheNewModelInTheOpenWindow) {
  fs::copy_file(GLTEAPOT_EXE, root_.Apps() / "GLTeapot");
  WriteFile(root_.DataFile(), Convert(BundledSample()).data);
  const pid_t first = StartViewer();
  ASSERT_TRUE(ShowsFrame(kTeapot));

  const fs::path input = root_.Path() / "plate.3ds";
  WriteFile(input, Grid(4, 10));
  const auto run = RunConverter({input.string()}, root_, [&] { setenv("DISPLAY", display_->Name().c_str(), 1); });
  ASSERT_EQ(run.status, 0);
  EXPECT_TRUE(ShowsFrame(kPlate));
  EXPECT_EQ(display_->WindowsNamed("GLTeapot"), 1);
  EXPECT_EQ(display_->WindowsNamed("GLTeapot: plate.3ds \u2014 32 faces"), 1);
  EXPECT_EQ(WindowHolder(), first);
  kill(first, SIGTERM);
  EXPECT_EQ(WaitStatus(first), 0);
  EXPECT_EQ(root_.StrayFiles(), std::vector<std::string>{});
}

// The request itself: a viewer that finds the lock held by the window of a
// viewer of ours tells it and ends, without a window of its own and
// without connecting to the display.
TEST_F(ViewerWindow, LaterViewerTellsTheHolderAndEnds) {
  WriteFile(root_.DataFile(), Convert(BundledSample()).data);
  const pid_t first = StartViewer();
  ASSERT_TRUE(ShowsFrame(kTeapot));
  ASSERT_EQ(WindowHolder(), first);
  const fs::path out = root_.Path() / "out";
  const pid_t later = fork();
  if (later == 0) {
    const int to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(to, 1);
    setenv("DISPLAY", ":65000", 1);  // no server there: it must not need one
    setenv("MESHVANE_BEOS_ROOT", root_.Path().c_str(), 1);
    execl(GLTEAPOT_EXE, GLTEAPOT_EXE, nullptr);
    _exit(127);
  }
  EXPECT_EQ(WaitStatus(later, 30), 0);
  EXPECT_EQ(ReadFile(out), "GLTeapot: the open window (process " + std::to_string(first) + ") shows the new model\n");
  EXPECT_EQ(display_->WindowsNamed("GLTeapot"), 1);
  kill(first, SIGTERM);
  EXPECT_EQ(WaitStatus(first, 30), 0);
  EXPECT_FALSE(fs::exists(viewer::LockPathFor(root_.DataFile().string())));
}

// The up axis chosen with u (z, then y) is the model's own: the next model
// shown starts with the file's Z up again.
TEST_F(ViewerWindow, UpAxisChosenInTheWindowIsForTheModelShownOnly) {
  // A tall thin post along Y: seen Y-up it stands, seen Z-up it lies.
  WriteFile(root_.DataFile(), Convert(Box(0, 0, 0, 1, 12, 1)).data);
  // Told apart whatever the turn: standing, the post spans about 380 of the
  // window's 480 rows; lying and seen from 35 degrees above, at most 12 sin 35
  // of its 12 units, about 280 rows.
  const Look standing = {"a standing post: over 340 rows tall and under 120 columns wide",
                         [](const Coverage& c) { return c.bottom - c.top > 340 && c.right - c.left < 120; }};
  const Look lying = {"a lying post: under 300 rows tall",
                      [](const Coverage& c) { return c.share > 0.01 && c.bottom - c.top < 300; }};
  const pid_t viewer = StartViewer();
  ASSERT_TRUE(ShowsFrame(lying));
  EXPECT_EQ(display_->WindowsNamed("GLTeapot", XK_u), 1);
  EXPECT_TRUE(ShowsFrame(standing));
  const fs::path replacement = root_.Etc() / ".replacement";
  WriteFile(replacement, Convert(Box(0, 0, 0, 1, 12, 1.01f)).data);
  fs::rename(replacement, root_.DataFile());
  EXPECT_TRUE(ShowsFrame(lying));
  kill(viewer, SIGTERM);
  EXPECT_EQ(WaitStatus(viewer, 30), 0);
}

// A lock left by a viewer that was killed is taken over; the window shows a
// data file that a conversion replaces while it is open.
TEST_F(ViewerWindow, StaleLockIsTakenOverAndAReplacedFileIsShown) {
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_EQ(WaitStatus(dead, 10), 0);
  WriteFile(viewer::LockPathFor(root_.DataFile().string()), std::to_string(dead) + "\n");
  WriteFile(root_.DataFile(), Convert(BundledSample()).data);
  const pid_t viewer = StartViewer();
  ASSERT_TRUE(ShowsFrame(kTeapot));
  EXPECT_EQ(WindowHolder(), viewer);

  const fs::path replacement = root_.Etc() / ".replacement";
  WriteFile(replacement, Convert(Grid(4, 10)).data);
  fs::rename(replacement, root_.DataFile());
  EXPECT_TRUE(ShowsFrame(kPlate));
  EXPECT_EQ(display_->WindowsNamed("GLTeapot", XK_Escape), 1);
  EXPECT_EQ(WaitStatus(viewer, 30), 0);
  EXPECT_EQ(root_.StrayFiles(), std::vector<std::string>{});
}

// A replaced data file that does not read, in a root whose path has bytes
// that could steer a terminal: the line on standard error, a terminal,
// shows the path escaped.
TEST_F(ViewerWindow, AReplacedFileThatDoesNotReadIsNamedEscapedOnATerminal) {
  const fs::path root = root_.Path() / ("root" + kSteering);
  const fs::path data = root / "boot/beos/etc/teapot.data";
  fs::create_directories(data.parent_path());
  WriteFile(data, Convert(BundledSample()).data);
  Terminal terminal;
  ASSERT_TRUE(terminal.Usable());
  const pid_t viewer = fork();
  if (viewer == 0) {
    terminal.Becomes(2);
    setenv("DISPLAY", display_->Name().c_str(), 1);
    setenv("MESHVANE_BEOS_ROOT", root.c_str(), 1);
    execl(GLTEAPOT_EXE, GLTEAPOT_EXE, nullptr);
    _exit(127);
  }
  ASSERT_TRUE(ShowsFrame(kTeapot));
  const fs::path replacement = data.parent_path() / ".replacement";
  WriteFile(replacement, "3\n0 0 0 0 0 1\n");
  fs::rename(replacement, data);
  const std::string shown = terminal.ReadUntil("still showing the model before\n", 30);
  kill(viewer, SIGTERM);
  EXPECT_EQ(WaitStatus(viewer, 30), 0);
  const std::string path = data.string();
  const std::string pathShown = ShownPath(path);
  EXPECT_NE(shown.find("GLTeapot: " + pathShown + ": line 3: "), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
}

// The wheel zooms and r resets the view, through events as the server
// delivers them.
TEST_F(ViewerWindow, TheWheelZoomsAndRResets) {
  WriteFile(root_.DataFile(), Convert(BundledSample()).data);
  const pid_t viewer = StartViewer();
  ASSERT_TRUE(ShowsFrame(kTeapot));
  const double before = Measure(screen_, 0, 0, 640, 480).share;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(display_->Click("GLTeapot", Button4), 1);  // 1.15^6: 2.3 times
  const Look zoomed = {"the teapot zoomed in: over 1.8 times the share covered before",
                       [before](const Coverage& c) { return c.share > 1.8 * before; }};
  EXPECT_TRUE(ShowsFrame(zoomed));
  EXPECT_EQ(display_->WindowsNamed("GLTeapot", XK_r), 1);
  const Look reset = {"the teapot as first shown: 0.7 to 1.4 times the share covered before",
                      [before](const Coverage& c) { return kTeapot.matches(c) && c.share > 0.7 * before && c.share < 1.4 * before; }};
  EXPECT_TRUE(ShowsFrame(reset));
  EXPECT_EQ(display_->WindowsNamed("GLTeapot", XK_q), 1);
  EXPECT_EQ(WaitStatus(viewer, 30), 0);
}

// A replacement that does not read keeps the model shown, says why, and
// the next good one is shown.
TEST_F(ViewerWindow, AMalformedReplacementKeepsTheModelShown) {
  WriteFile(root_.DataFile(), Convert(BundledSample()).data);
  const fs::path err = root_.Path() / "err";
  const pid_t viewer = StartViewer(err);
  ASSERT_TRUE(ShowsFrame(kTeapot));
  const fs::path replacement = root_.Etc() / ".replacement";
  WriteFile(replacement, "3\n0 0 0 0 0 1\n");
  fs::rename(replacement, root_.DataFile());
  std::string said;
  for (int i = 0; i < 100 && said.find("still showing") == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
    said = ReadFile(err);
  }
  EXPECT_EQ(said, "GLTeapot: " + root_.DataFile().string() +
                      ": line 3: the file ends, but the vertex count on line 1 announces 3 vertex lines; still "
                      "showing the model before\n");
  EXPECT_TRUE(ShowsFrame(kTeapot));
  EXPECT_EQ(display_->WindowsNamed("GLTeapot: " + root_.DataFile().string() + " \u2014 6320 faces"), 1);
  WriteFile(replacement, Convert(Grid(4, 10)).data);
  fs::rename(replacement, root_.DataFile());
  EXPECT_TRUE(ShowsFrame(kPlate));
  kill(viewer, SIGTERM);
  EXPECT_EQ(WaitStatus(viewer, 30), 0);
}

// The converter on a terminal waits until the viewer is ready: the viewer
// closes the descriptor it was given once its window is mapped (and runs
// on), or, drawing a picture for want of a display, ends with it closed.
TEST_F(ViewerWindow, TheViewerIsReadyWhenItsWindowIsMappedOrItsPictureDrawn) {
  WriteFile(root_.DataFile(), Convert(BundledSample()).data);
  for (const bool window : {true, false}) {
    SCOPED_TRACE(window ? "a window" : "a display that cannot be opened");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t viewer = fork();
    if (viewer == 0) {
      close(ends[0]);
      dup2(ends[1], 3);
      if (ends[1] != 3) close(ends[1]);  // the viewer holds the pipe's end as 3 only, as the converter starts it
      setenv("MESHVANE_VIEWER_READY_FD", "3", 1);
      setenv("DISPLAY", window ? display_->Name().c_str() : ":65000", 1);
      setenv("MESHVANE_BEOS_ROOT", root_.Path().c_str(), 1);
      if (freopen("/dev/null", "w", stdout) == nullptr || freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
      execl(GLTEAPOT_EXE, GLTEAPOT_EXE, nullptr);
      _exit(127);
    }
    close(ends[1]);
    pollfd end{ends[0], POLLIN, 0};
    char byte;
    const bool closed = poll(&end, 1, 30000) == 1 && read(ends[0], &byte, 1) == 0;  // a guard, not a timing
    close(ends[0]);
    EXPECT_TRUE(closed);
    if (window) {
      EXPECT_NE(waitpid(viewer, nullptr, WNOHANG), viewer) << "the viewer ended instead of showing its window";
      EXPECT_EQ(ReadFile(viewer::LockPathFor(root_.DataFile().string())), std::to_string(viewer) + " window\n");
      EXPECT_EQ(display_->WindowsNamed("GLTeapot", XK_q), 1);
      EXPECT_EQ(WaitStatus(viewer, 30), 0);
    } else {
      EXPECT_EQ(WaitStatus(viewer, 30), 0);
      EXPECT_TRUE(fs::exists(root_.Etc() / "teapot.png"));
      EXPECT_FALSE(fs::exists(viewer::LockPathFor(root_.DataFile().string()))) << "a viewer drawing a picture holds no lock";
    }
  }
}

}  // namespace
