// The main window on a desktop scaled to 150 %: larger than the screen, it
// keeps its top-left corner on it, so its tabs and Apply can be reached.
#include "e2e/program_fixture.h"

namespace {

using namespace e2etest;

struct ScaledScreen {
  const char* name;
  const char* screen;  // Xvfb's WIDTHxHEIGHTxDEPTH
  int width;
};
void PrintTo(const ScaledScreen& s, std::ostream* os) { *os << s.name; }

class ScaledDesktopTest : public ProgramTest, public ::testing::WithParamInterface<ScaledScreen> {
 protected:
  ScaledDesktopTest() {
    screen_ = GetParam().screen;
    setup_.extraEnv = {"QT_SCALE_FACTOR=1.5"};
  }
  // A point of the window's client area as laid out at 100 %.
  bool At(const Geometry& g, int x, int y) { return Click(g.x + x * 3 / 2, g.y + y * 3 / 2); }
};

TEST_P(ScaledDesktopTest, TheWindowKeepsItsTopLeftCornerOnTheScreen) {
  const ScaledScreen& s = GetParam();
  Start();
  const std::string window = WaitMainWindow();
  ASSERT_FALSE(window.empty());
  const Geometry g = GeometryOf(window);
  // 1121 x 780 at 150 %, taller than the screen: its top at the screen's top,
  // centred across where it fits, else at the left edge.
  EXPECT_NEAR(g.width, 1682, 1);
  EXPECT_NEAR(g.height, 1170, 1);
  EXPECT_EQ(g.y, 0);
  EXPECT_NEAR(g.x, std::max(0, (s.width - g.width) / 2), 1);
  ASSERT_TRUE(Idle()) << "the first read-back did not end";

  // The tab strip (client 20, 40; items of 60 x 60) answers a click: two
  // pages show two different pictures.
  const int visibleWidth = std::min(g.width, s.width - g.x);
  const int pageTop = g.y + 150 * 3 / 2;
  ASSERT_TRUE(At(g, 20 + 60 * 3 + 30, 70));
  const std::string third = WaitSteady(g.x, pageTop, visibleWidth, 300);
  ASSERT_TRUE(At(g, 20 + 60 * 2 + 30, 70));
  const std::string second = WaitSteady(g.x, pageTop, visibleWidth, 300);
  EXPECT_NE(third, second) << "a click on the tab strip changed nothing";
  EXPECT_GT(Shot(std::string("scaled_150_") + s.name + ".png"), 10000u);

  // Apply (client R - 640, 55, R - 540, 85) on the screen too: its result box comes.
  ASSERT_LE(g.x + g.width - 590 * 3 / 2, s.width) << "Apply lies past the screen's right edge";
  ASSERT_TRUE(At(g, 1121 - 590, 70));
  const auto box = WaitVisible("^MessageBox$", 60000);
  ASSERT_TRUE(box.has_value()) << "no result box after Apply";
  const Geometry b = GeometryOf(*box);
  EXPECT_GE(b.x, 0);
  EXPECT_GE(b.y, 0);
  ASSERT_TRUE(Click(b.x + b.width / 2, b.y + b.height - 32 * 3 / 2));
  EXPECT_TRUE(WaitGone("^MessageBox$", 30000)) << "the result box stayed open";
}

INSTANTIATE_TEST_SUITE_P(Screens, ScaledDesktopTest,
                         ::testing::Values(ScaledScreen{"1920x1080", "1920x1080x24", 1920},
                                           ScaledScreen{"1280x900", "1280x900x24", 1280}),
                         [](const ::testing::TestParamInfo<ScaledScreen>& info) { return std::string(info.param.name); });

}  // namespace
