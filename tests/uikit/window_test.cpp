// Dialog life cycle, modal runs and window messages across threads.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qt_test_env.h"
#include "uikit/uikit.h"

namespace {

class RecordingDialog : public MDialog {
 public:
  std::vector<std::string> calls;
  CRect initRect;
  CRect sizeRect;
  void InitUI(const CRect& client) override {
    calls.push_back("InitUI");
    initRect = client;
  }
  int UISize(const CRect& client) override {
    calls.push_back("UISize");
    sizeRect = client;
    return 1;
  }
  int OnInitDialog() override {
    calls.push_back("OnInitDialog");
    return MDialog::OnInitDialog();
  }
};

// Window rect {100, 50, 1221, 830} spans 1221-100 = 1121 by 830-50 = 780, and all of InitUI,
// UISize and GetClientRect must report exactly {0, 0, 1121, 780}, so the client area starts at the
// origin and matches the full window size. This also checks the hook order: InitUI, then UISize,
// then OnInitDialog.
TEST(DialogCreate, CallsInitUiThenUiSizeThenOnInitDialogWithTheClientRect) {
  // Each hook appends its name to calls and keeps the rect it was handed; OnInitDialog still calls
  // the base so creation goes on as usual.
  RecordingDialog dialog;
  ASSERT_NE(dialog.Create(nullptr, u"test", WS_POPUP | WS_VISIBLE, 0, CRect{100, 50, 1221, 830}), nullptr);
  ASSERT_GE(dialog.calls.size(), 3u);
  EXPECT_EQ(dialog.calls[0], "InitUI");
  EXPECT_EQ(dialog.calls[1], "UISize");
  EXPECT_EQ(dialog.calls[2], "OnInitDialog");
  EXPECT_EQ(dialog.initRect, (CRect{0, 0, 1121, 780}));
  EXPECT_EQ(dialog.sizeRect, (CRect{0, 0, 1121, 780}));
  EXPECT_EQ(dialog.GetClientRect(), (CRect{0, 0, 1121, 780}));
  EXPECT_EQ(dialog.GetWindowRect(), (CRect{100, 50, 1221, 830}));
  // Created hidden: only ShowModal / ShowWindow show it.
  EXPECT_FALSE(dialog.IsWindowVisible());
  // A second Create on a dialog that already has a window is refused with nullptr.
  EXPECT_EQ(dialog.Create(nullptr, u"again", 0, 0, CRect{0, 0, 10, 10}), nullptr);
}

TEST(DialogModal, EndedBeforeTheLoopReturnsAtOnceWithItsResult) {
  MDialog ok;
  ok.Create(nullptr, u"", 0, 0, CRect{0, 0, 100, 100});
  // Ending before the run starts stores the result, so ShowModal returns it at once and no loop is
  // needed to deliver it.
  ok.DoOK();
  EXPECT_EQ(ok.ShowModal(SW_SHOW), IDOK);

  MDialog cancel;
  cancel.Create(nullptr, u"", 0, 0, CRect{0, 0, 100, 100});
  cancel.DoCancel();
  cancel.DoOK();  // the first end wins
  EXPECT_EQ(cancel.ShowModal(SW_SHOW), IDCANCEL);

  MDialog never;  // never created: nothing to run
  EXPECT_EQ(never.ShowModal(SW_SHOW), IDCANCEL);
}

TEST(DialogModal, ShowFlagZeroKeepsTheWindowHiddenWhileItRuns) {
  MDialog dialog;
  dialog.Create(nullptr, u"", 0, 0, CRect{0, 0, 100, 100});
  bool visibleInLoop = true;
  // The posted task runs only once ShowModal's loop handles events, so it sees the window as it is
  // during the run and then ends that run.
  Manager::PostToUiThread([&] {
    visibleInLoop = dialog.IsWindowVisible();
    dialog.DoOK();
  });
  EXPECT_EQ(dialog.ShowModal(SW_HIDE), IDOK);
  EXPECT_FALSE(visibleInLoop);

  MDialog shown;
  shown.Create(nullptr, u"", 0, 0, CRect{0, 0, 100, 100});
  Manager::PostToUiThread([&] {
    visibleInLoop = shown.IsWindowVisible();
    shown.DoCancel();
  });
  EXPECT_EQ(shown.ShowModal(SW_SHOW), IDCANCEL);
  EXPECT_TRUE(visibleInLoop);
  // When the run ends, the window is hidden again.
  EXPECT_FALSE(shown.IsWindowVisible());
}

TEST(DialogModal, WindowManagerCloseAndDestroyEndTheRunWithCancel) {
  MDialog dialog;
  dialog.Create(nullptr, u"", 0, 0, CRect{0, 0, 100, 100});
  // A close from the window manager ends the run the same way DoCancel does.
  Manager::PostToUiThread([&] { dialog.GetWidget()->close(); });
  EXPECT_EQ(dialog.ShowModal(SW_SHOW), IDCANCEL);

  MDialog destroyed;
  destroyed.Create(nullptr, u"", 0, 0, CRect{0, 0, 100, 100});
  destroyed.CreateControl("MButton", 5, CRect{0, 0, 10, 10});
  // DestroyWindow during the run ends it with IDCANCEL and also drops control 5, so GetControl no
  // longer finds it.
  Manager::PostToUiThread([&] { destroyed.DestroyWindow(); });
  EXPECT_EQ(destroyed.ShowModal(SW_SHOW), IDCANCEL);
  EXPECT_EQ(destroyed.GetControl(5), nullptr);
  // Handles events left queued by the destruction, so none of them reach the next test.
  QCoreApplication::processEvents();
}

TEST(DialogModal, EscapeCancelsADialogOverAnOwnerButNotAWindowOfItsOwn) {
  MDialog main;
  main.Create(nullptr, u"", 0, 0, CRect{0, 0, 200, 200});
  MDialog dialog;
  dialog.Create(main.GetSafeHwnd(), u"", 0, 0, CRect{0, 0, 50, 50});
  bool mainStillRunning = false;
  Manager::PostToUiThread([&] {
    // main has no owner, so Escape must not end its run, and the next task still finds main
    // visible.
    QTest::keyClick(main.GetWidget(), Qt::Key_Escape);
    // Posting again lets the key event finish before main's state is read.
    Manager::PostToUiThread([&] {
      mainStillRunning = main.IsWindowVisible();
      Manager::PostToUiThread([&] { QTest::keyClick(dialog.GetWidget(), Qt::Key_Escape); });
      // This run nests inside main's run; Escape on a window with an owner cancels it.
      EXPECT_EQ(dialog.ShowModal(SW_SHOW), IDCANCEL);
      main.DoOK();
    });
  });
  EXPECT_EQ(main.ShowModal(SW_SHOW), IDOK);
  EXPECT_TRUE(mainStillRunning);
}

TEST(DialogModal, NestedRunsEndInnermostFirst) {
  MDialog outer;
  outer.Create(nullptr, u"", 0, 0, CRect{0, 0, 200, 200});
  MDialog inner;
  int innerResult = 0;
  // The inner run starts from inside the outer loop and must return before outer.DoCancel, so the
  // results come back inner first: IDOK, then IDCANCEL.
  Manager::PostToUiThread([&] {
    inner.Create(outer.GetSafeHwnd(), u"", 0, 0, CRect{0, 0, 50, 50});
    Manager::PostToUiThread([&] { inner.DoOK(); });
    innerResult = inner.ShowModal(SW_SHOW);
    outer.DoCancel();
  });
  EXPECT_EQ(outer.ShowModal(SW_SHOW), IDCANCEL);
  EXPECT_EQ(innerResult, IDOK);
}

class MessageDialog : public MDialog {
 public:
  // Each message id is stored with its lParam, in the order the UI thread handled them.
  std::vector<std::pair<UINT, LPARAM>> received;
  bool allOnUiThread = true;
  // The run ends with DoOK on the message that brings received up to this count. Left at 0, it
  // never matches, because received holds at least one entry after the push.
  int expected = 0;
  LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (!Manager::IsUiThread()) allOnUiThread = false;
    received.emplace_back(message, lParam);
    if (static_cast<int>(received.size()) == expected) DoOK();
    (void)wParam;
    return 0;
  }
};

TEST(PostMessage, FromOtherThreadsArrivesOnTheUiThreadInPostingOrder) {
  MessageDialog dialog;
  dialog.Create(nullptr, u"", 0, 0, CRect{0, 0, 100, 100});
  constexpr int kPerThread = 500;
  dialog.expected = 2 * kPerThread;
  std::vector<int> taskOrder;
  std::thread worker([&] {
    for (int i = 0; i < kPerThread; ++i) {
      // Messages 1714 carry lParam 0..499 from this thread; 1709 carries the same range from the
      // second thread.
      dialog.PostMessage(1714, 0, i);
      // A run-on-UI task interleaves with the messages in posting order.
      Manager::PostToUiThread([&taskOrder, i] { taskOrder.push_back(i); });
    }
  });
  std::thread second([&] {
    for (int i = 0; i < kPerThread; ++i) PostMessage(dialog.GetSafeHwnd(), 1709, 0, i);
  });
  worker.join();
  second.join();
  // All 1000 messages are already queued, so the run ends on the 1000th one.
  EXPECT_EQ(dialog.ShowModal(SW_HIDE), IDOK);
  // The run can end while later PostToUiThread tasks are still queued; this lets them run before
  // taskOrder is counted.
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog.allOnUiThread);
  ASSERT_EQ(dialog.received.size(), static_cast<size_t>(2 * kPerThread));
  LPARAM next1714 = 0;
  LPARAM next1709 = 0;
  // Order is checked within each message id only, because the two threads can interleave in any
  // order.
  for (const auto& [message, value] : dialog.received) {
    if (message == 1714) {
      EXPECT_EQ(value, next1714++);
    } else {
      EXPECT_EQ(value, next1709++);
    }
  }
  ASSERT_EQ(taskOrder.size(), static_cast<size_t>(kPerThread));
  for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(taskOrder[static_cast<size_t>(i)], i);
}

TEST(PostMessage, AMessageForADestroyedWindowIsDropped) {
  int delivered = 0;
  {
    struct Counting : MDialog {
      int* count;
      LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return ++*count; }
    } dialog;
    dialog.count = &delivered;
    dialog.Create(nullptr, u"", 0, 0, CRect{0, 0, 10, 10});
    dialog.PostMessage(1714);
    dialog.PostTask([&delivered] { delivered += 100; });
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(delivered, 0);
}

TEST(DialogTimer, SetMTimerCallsOnTimerRepeatedly) {
  struct Ticking : MDialog {
    int ticks = 0;
    int OnTimer(int) override {
      // ticks must end at exactly 3, so no further tick reaches OnTimer after DoOK before
      // ShowModal returns.
      if (++ticks == 3) DoOK();
      return 0;
    }
  } dialog;
  dialog.Create(nullptr, u"", 0, 0, CRect{0, 0, 10, 10});
  dialog.SetMTimer(5);
  EXPECT_EQ(dialog.ShowModal(SW_HIDE), IDOK);
  EXPECT_EQ(dialog.ticks, 3);
}

TEST(DialogWindow, InputMethodIsOffAndCentringUsesTheReference) {
  MDialog parent;
  parent.Create(nullptr, u"", 0, 0, CRect{100, 50, 1221, 830});
  EXPECT_FALSE(parent.GetWidget()->testAttribute(Qt::WA_InputMethodEnabled));
  MDialog child;
  child.Create(parent.GetSafeHwnd(), u"", 0, 0, CRect{0, 0, 102, 102});
  child.CenterWindow(parent.GetSafeHwnd());
  // The parent centre is ((100+1221)/2, (50+830)/2) = (660, 440). Half of 102 is 51, giving a
  // top-left of (609, 389) and a bottom-right of (711, 491).
  EXPECT_EQ(child.GetWindowRect(), (CRect{609, 389, 711, 491}));
  CPoint p{10, 20};
  // The parent client origin is at screen (100, 50), so (10, 20) maps to (110, 70).
  parent.ClientToScreen(p);
  EXPECT_EQ(p.x, 110);
  EXPECT_EQ(p.y, 70);
}

TEST(DialogWindow, CentringKeepsTheTopLeftCornerOnTheScreen) {
  // Sizes and owners relative to the screen's free area, whatever the test
  // platform makes it: a desktop scaled up makes the main window larger than it.
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  const int w = room.width(), h = room.height();
  struct Row {
    const char* name;
    QRect owner;  // empty: centred on the screen
    QSize size;
    QPoint topLeft;
  };
  // In the last row the owner centre is left+10+150 = left+160 and top+10+100 = top+110.
  // Subtracting half of 100x50 gives +110, +85. In the right-edge row, y is top+110-50 = top+60,
  // and x is clamped to room.right().
  const Row rows[] = {
      {"fits the screen: centred", {}, {w / 2, h / 2}, room.topLeft() + QPoint(w / 4, h / 4)},
      {"taller and wider than the screen", {}, {w + 400, h + 300}, room.topLeft()},
      {"taller only: centred across", {}, {w / 2, h + 90}, room.topLeft() + QPoint(w / 4, 0)},
      {"owner above and left of the screen", {room.left() - 500, room.top() - 400, 300, 200}, {100, 100},
       room.topLeft()},
      {"owner past the bottom-right corner", {room.right() - 50, room.bottom() - 50, 400, 400}, {100, 100},
       room.bottomRight()},
      {"owner past the right edge: centred on it down the side", {room.right() - 50, room.top() + 10, 400, 200},
       {100, 100}, QPoint(room.right(), room.top() + 60)},
      {"owner on the screen: centred on it", {room.left() + 10, room.top() + 10, 300, 200}, {100, 50},
       room.topLeft() + QPoint(110, 85)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MDialog owner;
    // An owner is made even for rows with an empty rect, but those rows pass nullptr, so they
    // centre on the screen instead.
    owner.Create(nullptr, u"", 0, 0,
                 CRect{row.owner.left(), row.owner.top(), row.owner.left() + row.owner.width(),
                       row.owner.top() + row.owner.height()});
    MDialog window;
    window.Create(nullptr, u"", 0, 0, CRect{0, 0, row.size.width(), row.size.height()});
    window.CenterWindow(row.owner.isEmpty() ? nullptr : owner.GetSafeHwnd());
    const CRect placed = window.GetWindowRect();
    // Only the top-left corner is kept on the screen. A window larger than the screen, or one
    // placed at bottomRight, may still extend past the edge.
    EXPECT_EQ(QPoint(placed.left, placed.top), row.topLeft);
  }
}

}  // namespace
