// The message box's results and layout, and the busy dialog's closing rules.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImageReader>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/product.h"
#include "qt_test_env.h"
#include "ui/lang_text.h"
#include "ui/message_box.h"
#include "uikit/uikit.h"

namespace {

// The visible top-level window with that title, or null.
QWidget* FindWindow(const QString& title) {
  // Only visible windows count, so a box that has already closed is not returned even though its
  // widget still has the title.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->windowTitle() == title) return widget;
  }
  return nullptr;
}

// Runs `action` on the message box once it is shown.
void WhenBoxShown(std::function<void(QWidget*)> action) {
  // The action is queued, not run now, so callers post it before the blocking ShowMessageBox call
  // and the box's modal loop runs it while the box is up. A failed assertion inside ends only this
  // lambda.
  Manager::PostToUiThread([action] {
    QWidget* box = FindWindow(QStringLiteral("MessageBox"));
    ASSERT_NE(box, nullptr);
    action(box);
  });
}

void ClickAt(QWidget* window, QPoint point) {
  // childAt gives the deepest child under the point, so a click on a button reaches the button
  // itself; over empty space the window takes the click. The point is mapped into the target's
  // coordinates because mouseClick expects them there.
  QWidget* target = window->childAt(point);
  if (target == nullptr) target = window;
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(window, point));
}

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The language is global and shared by every test, so it is saved here and restored in
    // TearDown.
    savedLanguage_ = CurrentLanguageId.load();
    ui::SetLanguageFolder(std::string(TGM_SOURCE_ROOT) + "/resources/language/");
    // Expected texts are those of language 1033 unless a test sets another.
    CurrentLanguageId = 1033;
    // This window is the owner of every box in these tests; its rect is also the first row of the
    // centring test.
    owner.Create(nullptr, u"owner", 0, 0, CRect{100, 50, 1221, 830});
    owner.ShowWindow(SW_SHOW);
  }
  void TearDown() override { CurrentLanguageId = savedLanguage_; }
  MDialog owner;
  // Overwritten in SetUp before anything reads it.
  int savedLanguage_ = 2052;
};

TEST_F(MessageBoxTest, ConfirmationReturnsOneForConfirmAndTwoForEverythingElse) {
  // Confirm (33) at (95, 180, 195, 216), cancel (34) at (235, 180, 335, 216).
  WhenBoxShown([](QWidget* box) { ClickAt(box, QPoint(145, 198)); });
  // ShowMessageBox blocks until the box closes, and the queued click lands on the confirm button,
  // so the result is 1.
  EXPECT_EQ(ShowMessageBox(owner.GetSafeHwnd(), u"Reset?", u"Reset", kMessageBoxConfirmCancel), 1);

  WhenBoxShown([](QWidget* box) { ClickAt(box, QPoint(285, 198)); });
  EXPECT_EQ(ShowMessageBox(owner.GetSafeHwnd(), u"Reset?", u"Reset", kMessageBoxConfirmCancel), 2);

  // Escape, like the cancel button and a plain close, gives 2.
  WhenBoxShown([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
  EXPECT_EQ(ShowMessageBox(owner.GetSafeHwnd(), u"Reset?", u"Reset", kMessageBoxConfirmCancel), 2);

  WhenBoxShown([](QWidget* box) { box->close(); });
  EXPECT_EQ(ShowMessageBox(owner.GetSafeHwnd(), u"Reset?", u"Reset", kMessageBoxConfirmCancel), 2);

  // A click between the buttons is nothing; the box stays until a button.
  WhenBoxShown([](QWidget* box) {
    // The point lies inside the box but on neither button, so nothing closes; the following click
    // on confirm ends the loop, otherwise ShowMessageBox would never return.
    ClickAt(box, QPoint(215, 120));
    EXPECT_TRUE(box->isVisible());
    ClickAt(box, QPoint(145, 198));
  });
  EXPECT_EQ(ShowMessageBox(owner.GetSafeHwnd(), u"Reset?", u"Reset", kMessageBoxConfirmCancel), 1);
}

TEST_F(MessageBoxTest, NoticeHasOneCentredButtonAndIsOnTop) {
  WhenBoxShown([](QWidget* box) {
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(box->size(), QSize(430, 230));
    // The single button spans 60 .. R - 60.
    ClickAt(box, QPoint(65, 185));
  });
  EXPECT_EQ(ShowMessageBox(owner.GetSafeHwnd(), u"Done.", u"Apply", kMessageBoxOk), 1);

  WhenBoxShown([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
  // Null text and title are accepted, and Escape on a one-button box still gives 2, not the
  // button's 1.
  EXPECT_EQ(ShowMessageBox(owner.GetSafeHwnd(), nullptr, nullptr, kMessageBoxOk), 2);
}

TEST_F(MessageBoxTest, LayoutFollowsTheStyleAndTheLanguageTexts) {
  // Built directly, without ShowMessageBox, so its controls can be read with no modal loop
  // running.
  CUIMessageBox box;
  box.SetTitle(u"Heading");
  box.SetText(u"Body");
  box.SetStyle(kMessageBoxConfirmCancel);
  box.LoadBKImage(u"bk_prompt.png");
  box.SetBackMode(1, 30);
  // Title, text and style must be set before Create, which lays out the controls from them.
  box.Create(nullptr, u"MessageBox", 0x96000000u, 0x80, CRect{0, 0, 430, 230});
  auto* heading = box.GetControlAs<MText>(31);
  auto* message = box.GetControlAs<MText>(32);
  auto* confirm = box.GetControlAs<MButton>(33);
  auto* cancel = box.GetControlAs<MButton>(34);
  ASSERT_TRUE(heading && message && confirm && cancel);
  EXPECT_EQ(heading->GetRect(), (CRect{20, 15, 410, 45}));
  EXPECT_EQ(heading->GetTitle(), u"Heading");
  EXPECT_EQ(message->GetRect(), (CRect{20, 50, 410, 180}));
  EXPECT_EQ(message->GetVAlignment(), 4);
  EXPECT_EQ(confirm->GetRect(), (CRect{95, 180, 195, 216}));
  EXPECT_EQ(cancel->GetRect(), (CRect{235, 180, 335, 216}));
  EXPECT_EQ(confirm->GetTitle(), GetLangText(23));
  EXPECT_EQ(cancel->GetTitle(), GetLangText(25));
  EXPECT_EQ(confirm->GetImage(), u"img_button.png");
  EXPECT_EQ(confirm->GetTextColor(), 0xFFFFFFFFu);
  // An event other than a click, or a click on an id with no control, is answered with 0.
  EXPECT_EQ(box.OnMessage(33, kEventTextChanged, 0, 0), 0);
  EXPECT_EQ(box.OnMessage(35, kEventClick, 0, 0), 0);
  // A picture of the box for a person to look at.
  QDir().mkpath(QStringLiteral(TGM_RUNTIME_DIR "/../test-output"));
  // Saved only for inspection; nothing is asserted about the picture.
  box.GetWidget()->grab().save(QStringLiteral(TGM_RUNTIME_DIR "/../test-output/ui_message_box.png"));

  CUIMessageBox notice;
  notice.Create(nullptr, u"MessageBox", 0x96000000u, 0x80, CRect{0, 0, 430, 230});
  ASSERT_NE(notice.GetControlAs<MButton>(33), nullptr);
  // With no style set the box gets one button from 60 to 370, 310 pixels wide and centred in the
  // 430-wide box, and no cancel button.
  EXPECT_EQ(notice.GetControl(33)->GetRect(), (CRect{60, 180, 370, 216}));
  EXPECT_EQ(notice.GetControlAs<MButton>(33)->GetTitle(), GetLangText(20));
  EXPECT_EQ(notice.GetControl(34), nullptr);
}

TEST_F(MessageBoxTest, TheLongestTextsTheProgramComposesAreReadWholeInBothLanguages) {
  // The widest path a box shows: its start and end around an ellipsis.
  const std::u16string path = ShownPath("/home/" + std::string(300, 'W') + "/Documents/" + std::string(80, 'W') + ".xml");
  const struct {
    const char* what;
    std::vector<int> texts;  // one line each; the path follows when `named`
    bool named;
  } rows[] = {
      {"reset not finished, another program", {221, 219}, false},
      {"reset not finished, rights or room", {221, 215}, false},
      {"reset not finished, damaged file", {221, 220}, true},
      {"damaged file", {220}, true},
      {"items left out", {224}, true},
      {"not a profile file", {222}, true},
      {"not a macro file", {223}, true},
      {"file not written", {217}, true},
      {"read-back not stored", {218}, false},
  };
  // The same message numbers give texts of different length and script in each language, so both
  // are measured.
  for (int language : {1033, 2052}) {
    CurrentLanguageId = language;
    for (const auto& row : rows) {
      SCOPED_TRACE(std::to_string(language) + " " + row.what);
      std::u16string text;
      // Lines are joined by "\n" with no leading break, so the row {221, 219} gives text 221, a
      // newline, then text 219.
      for (int number : row.texts) text += (text.empty() ? u"" : u"\n") + GetLangText(number);
      if (row.named) text += u"\n" + path;
      CUIMessageBox box;
      box.SetText(text);
      box.Create(nullptr, u"MessageBox", 0x96000000u, 0x80, CRect{0, 0, 430, 230});
      auto* message = box.GetControlAs<MText>(32);
      ASSERT_NE(message, nullptr);
      const CRect r = message->GetRect();
      const QRect area(0, 0, r.Width(), r.Height());
      // FittedFont returns the font the control draws with in this area, so measuring with it
      // shows whether the whole text fits.
      const QFont font = message->FittedFont(area);
      // Measured with the control's own centring and word wrap, so the height needed is the height
      // drawn.
      const QRect needed = QFontMetrics(font).boundingRect(area, Qt::AlignHCenter | Qt::TextWordWrap,
                                                           QString::fromStdU16String(text));
      EXPECT_LE(needed.height(), area.height()) << "cut at its top and bottom";
      EXPECT_GE(font.pixelSize(), 12) << "too small to read";
      // Only the 2052 row "reset not finished, damaged file" is saved as a picture.
      if (language == 2052 && row.texts.front() == 221 && row.named) {
        box.GetWidget()->grab().save(QStringLiteral(TGM_RUNTIME_DIR "/../test-output/ui_message_box_longest.png"));
      }
    }
  }
}

TEST_F(MessageBoxTest, BoxAndBusyDialogOpenCentredOnTheirOwnerWhereverItStands) {
  const struct {
    CRect owner, box, busy;
  } rows[] = {
      {{100, 50, 1221, 830}, {445, 325, 875, 555}, {609, 389, 711, 491}},
      {{0, 0, 1121, 780}, {345, 275, 775, 505}, {509, 339, 611, 441}},
      {{300, 200, 800, 600}, {335, 285, 765, 515}, {499, 349, 601, 451}},  // the screen's bottom-right corner
  };
  for (const auto& r : rows) {
    // ShowMessageBox centres on the owner widget's real geometry, while PlaceOver is given the
    // rect directly.
    owner.GetWidget()->setGeometry(r.owner.left, r.owner.top, r.owner.Width(), r.owner.Height());
    // For the first row (1121 - 102) / 2 = 509 and (780 - 102) / 2 = 339, so the 102-square busy
    // dialog starts at (609, 389); the 430 by 230 box gives (445, 325) the same way.
    EXPECT_EQ(WaitDlg::PlaceOver(r.owner), r.busy);
    CRect box;
    WhenBoxShown([&box](QWidget* window) {
      const QRect g = window->geometry();
      // QRect's right and bottom are the last pixel inside, CRect's are one past it, hence the +1.
      box = CRect{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
      QTest::keyClick(window, Qt::Key_Escape);
    });
    ShowMessageBox(owner.GetSafeHwnd(), u"Done.", u"Apply", kMessageBoxOk);
    EXPECT_EQ(box, r.box) << r.owner.left << "," << r.owner.top;

    WaitDlg busy;
    // Queued before DoModal so the checks run inside its loop; the DoOK at the end ends that loop,
    // and without it the test would hang.
    Manager::PostToUiThread([&] {
      EXPECT_EQ(busy.GetWindowRect(), r.busy);
      EXPECT_TRUE(busy.IsTopMost());
      auto* animation = busy.GetControlAs<CGifPicture>(30);
      ASSERT_NE(animation, nullptr);
      EXPECT_TRUE(animation->IsRunning());
      // The animation leaves a one-pixel border inside the 102-square dialog.
      EXPECT_EQ(animation->GetRect(), (CRect{1, 1, 101, 101}));
      busy.DoOK();
    });
    busy.DoModal(owner.GetSafeHwnd());
  }
}

TEST(BusyAnimation, LoadingGifIsAnAnimationQtCanPlay) {
  QImageReader reader(QStringLiteral(TGM_RUNTIME_DIR "/loading.gif"));
  // errorString is printed so a missing file or a missing GIF plugin shows its cause.
  ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
  EXPECT_GT(reader.imageCount(), 1);
  EXPECT_EQ(reader.size(), QSize(100, 100));
  int frames = 0;
  QImage frame;
  while (reader.read(&frame)) ++frames;
  // Reading frame by frame must reach every frame imageCount promises.
  EXPECT_EQ(frames, reader.imageCount());

  // The busy dialog's picture plays it.
  MDialog dialog;
  // Same size and animation rect as the busy dialog, but built by hand so no modal loop is needed.
  dialog.Create(nullptr, u"", 0, 0, CRect{0, 0, 102, 102});
  auto* animation = dialog.CreateControlAs<CGifPicture>(30, CRect{1, 1, 101, 101});
  ASSERT_NE(animation, nullptr);
  animation->SetImage(u"loading.gif", 1);
  EXPECT_EQ(animation->GetFrameNumber(), 0);
  animation->SetRunState(1, 0);
  // qWaitFor keeps the event loop turning, which the animation's timer needs to advance; the wait
  // is capped at 5000 ms.
  EXPECT_TRUE(QTest::qWaitFor([&] { return animation->GetFrameNumber() > 0; }, 5000));
  animation->SetRunState(0, 0);
  EXPECT_FALSE(animation->IsRunning());
}

TEST_F(MessageBoxTest, BusyDialogEndsOnACloseRequestEvenBeforeItsLoopStarts) {
  WaitDlg early;
  // The close request is kept before the dialog runs, so DoModal sees it and returns without
  // entering its loop.
  early.DoOK();
  early.DoModal(owner.GetSafeHwnd());  // returns at once
  EXPECT_FALSE(early.IsWindowVisible());

  // A request posted from another thread before DoModal is handled inside it.
  WaitDlg posted;
  // The worker only queues the call; join makes sure it is queued before DoModal, whose loop then
  // runs it.
  std::thread worker([&] { Manager::PostToUiThread([&] { posted.DoOK(); }); });
  worker.join();
  posted.DoModal(owner.GetSafeHwnd());
  EXPECT_FALSE(posted.IsWindowVisible());
  // Several requests for one dialog close it once.
  posted.DoOK();
}

TEST_F(MessageBoxTest, BusyDialogCannotBeClosedByTheUser) {
  WaitDlg busy;
  bool stillOpen = false;
  Manager::PostToUiThread([&] {
    QWidget* window = busy.GetWidget();
    // Both the close and the Escape must be refused, so the dialog is still visible when the inner
    // post runs.
    window->close();
    QTest::keyClick(window, Qt::Key_Escape);
    // Posted from inside the first call, so it runs after the close and Escape have been handled.
    Manager::PostToUiThread([&] {
      stillOpen = busy.IsWindowVisible();
      busy.DoOK();
    });
  });
  // Returns only once the inner post calls DoOK.
  busy.DoModal(owner.GetSafeHwnd());
  EXPECT_TRUE(stillOpen);
}

TEST_F(MessageBoxTest, TheNextBusyDialogReplacesTheLastOne) {
  std::unique_ptr<WaitDlg> busy;
  for (int i = 0; i < 2; ++i) {
    // The previous dialog is destroyed before the next is made, so two never exist together.
    busy.reset();  // the ended dialog goes when the next is made
    busy = std::make_unique<WaitDlg>();
    WaitDlg* current = busy.get();
    Manager::PostToUiThread([current] { current->DoOK(); });
    current->DoModal(owner.GetSafeHwnd());
  }
  // Only the second dialog is left after the loop, and it has ended.
  EXPECT_FALSE(busy->IsWindowVisible());
}

}  // namespace
