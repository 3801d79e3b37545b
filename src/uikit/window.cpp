/*
 * Each program window is an MWindow shown through a frameless UiHostWidget, which passes close,
 * Escape, resize, activation, paint and drag events back to its owner. In this code an HWND is a
 * pointer to MWindow, so window-handle style calls such as Create, ShowWindow, ShowModal,
 * PostMessage and CenterWindow act on the MWindow and its host. MDialog builds on this: it owns
 * the controls made by class name, paints the background, runs one timer that ticks registered
 * controls, and sends control events to OnMessage. A shared cell (life_) that is set to null on
 * destruction lets posted messages, tasks and a running modal loop see that their window is gone.
 * On X11, a native event filter delivers close requests to windows that a modal dialog blocks, if
 * they allow it.
 */
#include "uikit/window.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "uikit/control.h"
#include "uikit/host_widget.h"
#include "uikit/image.h"
#include "uikit/manager.h"

namespace {

QString ToQ(std::u16string_view s) {
  // The explicit length means the view needs no terminator and may hold embedded zeros.
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// Right and bottom are built as left plus width rather than QRect::right(). For example, QRect(10,
// 20, 100x50) gives CRect{10, 20, 110, 70}.
CRect FromQRect(const QRect& r) { return CRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// Qt drops the window manager's close request (WM_DELETE_WINDOW) of a window
// that a modal dialog blocks. A window that must hear it all the same (the
// main window: leaving never waits for a busy dialog) gets it from here. On X
// only; other platforms have no such request to catch.
class BlockedCloseFilter : public QAbstractNativeEventFilter {
 public:
  static void InstallOnce() {
    static bool installed = false;
    // installed is set only after an X11 connection is found. A call made on another platform or
    // before the application exists returns and leaves a later call free to try again.
    if (installed) return;
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) return;
    installed = true;
    // Never removed: it lives as long as the application.
    QCoreApplication::instance()->installNativeEventFilter(new BlockedCloseFilter(x11->connection()));
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t" || message == nullptr) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Masking the top bit also accepts events sent by another client, which is how window-manager
    // close requests arrive.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    // A close request is a 32-bit client message of type WM_PROTOCOLS whose first data word is
    // WM_DELETE_WINDOW.
    if (request->format != 32 || request->type != protocols_ || request->data.data32[0] != deleteWindow_) return false;
    // QWidget::find maps the native window id back to its widget. Windows that are not program
    // hosts are left to Qt.
    auto* host = dynamic_cast<UiHostWidget*>(QWidget::find(request->window));
    QWindow* modal = QGuiApplication::modalWindow();
    // Unblocked windows get the request through Qt's own close event.
    if (host == nullptr || modal == nullptr || modal == host->windowHandle()) return false;
    // Returning true consumes the event after the owner has been asked.
    host->CloseWhileBlocked();
    return true;
  }

 private:
  explicit BlockedCloseFilter(xcb_connection_t* connection)
      : protocols_(Atom(connection, "WM_PROTOCOLS")), deleteWindow_(Atom(connection, "WM_DELETE_WINDOW")) {}

  static xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    // Each atom costs a blocking round trip. It runs only twice, from the constructor.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    // A failed request gives XCB_ATOM_NONE. xcb replies are malloc-allocated, so free releases
    // them.
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
  }

  xcb_atom_t protocols_;
  xcb_atom_t deleteWindow_;
};

}  // namespace

// ---------------------------------------------------------------------------
// UiHostWidget

UiHostWidget::UiHostWidget(MWindow* owner, Qt::WindowFlags flags) : QWidget(nullptr, flags), owner_(owner) {
  // The program types into other windows and captures raw keys itself; no
  // input method may compose text in its windows.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  // A click on a part that takes no focus (background, heading, panel) gives
  // the focus to the window itself, so an edit loses it and ends its edit.
  setFocusPolicy(Qt::ClickFocus);
}

void UiHostWidget::closeEvent(QCloseEvent* event) {
  // The window object decides; a close request never destroys it directly.
  event->ignore();
  // A widget with no owner ignores the close request entirely.
  if (owner_ != nullptr) owner_->OnUserCloseWindow();
}

void UiHostWidget::CloseWhileBlocked() {
  // A close request that arrives while blocked is honoured only when the owner declares itself
  // closable while blocked.
  if (owner_ != nullptr && owner_->IsClosableWhileBlocked()) owner_->OnUserCloseWindow();
}

void UiHostWidget::keyPressEvent(QKeyEvent* event) {
  // Escape goes to the owner and is consumed. All other keys take Qt's default handling.
  if (event->key() == Qt::Key_Escape && owner_ != nullptr) {
    owner_->OnEscapeKey();
    return;
  }
  QWidget::keyPressEvent(event);
}

void UiHostWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The owner gets the new client rectangle in the widget's own coordinates, with the origin at
  // 0,0.
  if (owner_ != nullptr) owner_->OnHostResized(CRect{0, 0, width(), height()});
}

void UiHostWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && owner_ != nullptr) {
    owner_->OnHostActivated(isActiveWindow());
  }
}

void UiHostWidget::paintEvent(QPaintEvent*) {
  if (owner_ == nullptr) return;
  QPainter painter(this);
  owner_->OnHostPaint(painter);
}

void UiHostWidget::mousePressEvent(QMouseEvent* event) {
  // With dragging on, every left press that reaches the host starts a window drag and is not
  // passed on. The offset is taken from the frame's top-left, so the window keeps its place under
  // the pointer.
  if (owner_ != nullptr && owner_->IsDragEnabled() && event->button() == Qt::LeftButton) {
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    return;
  }
  QWidget::mousePressEvent(event);
}

void UiHostWidget::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) {
    // For example, a press at global (500, 300) with the frame at (400, 250) gives offset (100,
    // 50). Moving the pointer to (520, 310) puts the window at (420, 260).
    move(event->globalPosition().toPoint() - dragOffset_);
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void UiHostWidget::mouseReleaseEvent(QMouseEvent* event) {
  // Any release ends the drag, whichever button it is.
  dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------
// MWindow

MWindow::MWindow() : life_(std::make_shared<MWindow*>(this)) {}

MWindow::~MWindow() {
  *life_ = nullptr;
  if (loop_ != nullptr) loop_->quit();
  if (host_ != nullptr) {
    // The host is detached before deletion so its later events no longer reach this object.
    host_->Detach();
    delete host_;
    host_ = nullptr;
  }
}

HWND MWindow::Create(HWND parent, std::u16string_view title, std::uint32_t style, std::uint32_t exStyle,
                     const CRect& rect) {
  UIKIT_ASSERT_UI_THREAD();
  // A second Create on a window that already has a host returns null and changes nothing.
  if (host_ != nullptr) return nullptr;
  // Modal loops decide when the program's windows end; hiding the last one
  // must not quit every loop.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  // What Qt draws itself inside the program's dark windows (file dialogs, the
  // lists of combo boxes, tooltips) takes the same colours.
  static const bool paletteSet = [] {
    // The palette is set once per process through a static initialiser, on the first Create.
    QApplication::setPalette(uikit::WindowPalette());
    return true;
  }();
  (void)paletteSet;
  style_ = style;
  exStyle_ = exStyle;
  Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
  // Every host is frameless. WS_EX_TOOLWINDOW adds Qt::Tool.
  if (exStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
  host_ = new UiHostWidget(this, flags);
  // The filter is installed only for windows marked closable-while-blocked before Create.
  if (closableWhileBlocked_) BlockedCloseFilter::InstallOnce();
  host_->setWindowTitle(ToQ(title));
  // Width and height are held to at least 1 pixel.
  host_->setGeometry(rect.left, rect.top, std::max(rect.Width(), 1), std::max(rect.Height(), 1));
  hasOwner_ = parent != nullptr;
  if (parent != nullptr && parent->host_ != nullptr) {
    // winId forces both native windows to exist, so windowHandle is non-null when the transient
    // parent is set.
    host_->winId();
    parent->host_->winId();
    if (host_->windowHandle() != nullptr) host_->windowHandle()->setTransientParent(parent->host_->windowHandle());
  }
  // Contents are built from the requested size with the origin at 0,0, before the window is shown.
  OnCreateContents(CRect{0, 0, rect.Width(), rect.Height()});
  return this;
}

int MWindow::ShowModal(int showFlag) {
  UIKIT_ASSERT_UI_THREAD();
  // A window whose modal run already ended returns its stored result at once, as does one never
  // created.
  if (modalEnded_ || host_ == nullptr) return modalResult_;
  // A dialog over an owner keeps the owner from input while it runs.
  if (hasOwner_) host_->setWindowModality(Qt::ApplicationModal);
  // With SW_HIDE the loop runs without showing the window.
  if (showFlag != SW_HIDE) ShowWindow(showFlag);
  QEventLoop loop;
  loop_ = &loop;
  // The local copy keeps the shared cell alive past the window, so it can be read after exec
  // returns.
  std::shared_ptr<MWindow*> life = life_;
  loop.exec();
  if (*life == nullptr) return IDCANCEL;  // destroyed inside its own loop
  loop_ = nullptr;
  if (host_ != nullptr) {
    host_->setWindowModality(Qt::NonModal);
  }
  return modalResult_;
}

void MWindow::EndModal(int result) {
  // Only the first call counts, so the first result is kept. Once ended, a later ShowModal returns
  // that result at once.
  if (modalEnded_) return;
  modalEnded_ = true;
  modalResult_ = result;
  if (host_ != nullptr) host_->hide();
  if (loop_ != nullptr) loop_->quit();
}

CRect MWindow::GetClientRect() const {
  if (host_ == nullptr) return {};
  return CRect{0, 0, host_->width(), host_->height()};
}

CRect MWindow::GetWindowRect() const {
  if (host_ == nullptr) return {};
  return FromQRect(host_->geometry());
}

void MWindow::ClientToScreen(CPoint& point) const {
  if (host_ == nullptr) return;
  // Without a host the point is left unchanged.
  QPoint p = host_->mapToGlobal(QPoint(point.x, point.y));
  point = CPoint{p.x(), p.y()};
}

void MWindow::ClientToScreen(CRect& rect) const {
  // The two corners are mapped separately, and the rectangle is rebuilt from them.
  CPoint tl{rect.left, rect.top};
  CPoint br{rect.right, rect.bottom};
  ClientToScreen(tl);
  ClientToScreen(br);
  rect = CRect{tl.x, tl.y, br.x, br.y};
}

void MWindow::CenterWindow(HWND reference) {
  if (host_ == nullptr) return;
  const bool onReference = reference != nullptr && reference->host_ != nullptr;
  // A reference window with a host centres this window on the reference's geometry. Otherwise it
  // is centred on the primary screen's available area.
  QScreen* screen = onReference ? reference->host_->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr && !onReference) return;
  const QRect area = onReference ? reference->host_->geometry() : screen->availableGeometry();
  QRect g = host_->geometry();
  g.moveTo(area.left() + (area.width() - g.width()) / 2, area.top() + (area.height() - g.height()) / 2);
  if (screen != nullptr) {
    // A window taller or wider than the screen (a scaled desktop), or one
    // over an owner partly off it, keeps its top-left corner on the screen:
    // its title strip and tabs stay within reach.
    const QRect room = screen->availableGeometry();
    // For example, an 800-high window centred on a 600-high screen area starting at 0 gets top
    // -100, which is clamped to 0.
    g.moveTo(std::clamp(g.left(), room.left(), room.right()), std::clamp(g.top(), room.top(), room.bottom()));
  }
  host_->move(g.topLeft());
}

void MWindow::ShowWindow(int command) {
  UIKIT_ASSERT_UI_THREAD();
  if (host_ == nullptr) return;
  switch (command) {
    case SW_HIDE:
      host_->hide();
      break;
    case SW_MINIMIZE:
      host_->showMinimized();
      break;
    case SW_SHOWMAXIMIZED:
      host_->showMaximized();
      break;
    case SW_RESTORE:
      host_->showNormal();
      break;
    // Other commands show the window, or restore it when minimised. The raise is skipped on the
    // offscreen platform.
    default:
      if (host_->isMinimized()) {
        host_->showNormal();
      } else {
        host_->show();
      }
      if (QGuiApplication::platformName() != QLatin1String("offscreen")) host_->raise();
      break;
  }
}

bool MWindow::IsWindowVisible() const { return host_ != nullptr && host_->isVisible(); }

bool MWindow::IsZoomed() const { return host_ != nullptr && host_->isMaximized(); }

void MWindow::SetIcon(int resourceId) {
  if (host_ == nullptr) return;
  // Resource ids name files beside the executable; 107 is the program icon.
  const char16_t* file = resourceId == 107 ? u"logo\\icon.png" : nullptr;
  // Every id other than 107 leaves the icon unchanged.
  if (file == nullptr) return;
  QPixmap pixmap = uikit::LoadImage(file);
  if (!pixmap.isNull()) host_->setWindowIcon(QIcon(pixmap));
}

void MWindow::SetWindowText(std::u16string_view title) {
  if (host_ != nullptr) host_->setWindowTitle(ToQ(title));
}

void MWindow::SetTopMost(bool topMost) {
  if (host_ == nullptr) return;
  const bool visible = host_->isVisible();
  host_->setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
  // Changing a window flag hides the window; give it back its state.
  if (visible) host_->show();
}

bool MWindow::IsTopMost() const {
  return host_ != nullptr && host_->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void MWindow::DestroyWindow() {
  UIKIT_ASSERT_UI_THREAD();
  // EndModal runs first so a running modal loop quits with IDCANCEL.
  EndModal(IDCANCEL);
  if (host_ == nullptr) return;
  OnDestroy();
  UiHostWidget* host = host_;
  // host_ is cleared before the teardown steps, so a nested DestroyWindow or any call that checks
  // host_ returns early.
  host_ = nullptr;
  host->hide();
  host->Detach();
  DestroyContents();
  // Deferred: this may run inside a handler of one of the window's controls.
  host->deleteLater();
}

void MWindow::EndEditing() {
  UIKIT_ASSERT_UI_THREAD();
  if (host_ == nullptr) return;
  // Only a focus held now can hide an edit: a window that lost its activation
  // has already reported the end of editing.
  QWidget* focus = QApplication::focusWidget();
  // Moving focus to the host takes it from the focused child, such as an edit, which then ends its
  // edit.
  if (focus != nullptr && focus != host_ && focus->window() == host_) host_->setFocus(Qt::OtherFocusReason);
}

bool MWindow::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The message holds only the shared cell, so it is dropped if the window is destroyed before it
  // runs. The return value is that of PostToUiThread.
  std::shared_ptr<MWindow*> life = life_;
  return Manager::PostToUiThread([life, message, wParam, lParam] {
    if (MWindow* window = *life) window->OnWindowMessage(message, wParam, lParam);
  });
}

bool MWindow::PostTask(std::function<void()> task) {
  // An empty task is refused without posting anything.
  if (!task) return false;
  std::shared_ptr<MWindow*> life = life_;
  return Manager::PostToUiThread([life, task = std::move(task)] {
    if (*life != nullptr) task();
  });
}

LRESULT MWindow::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  UIKIT_ASSERT_UI_THREAD();
  // Unlike PostMessage, this calls the handler directly, on the UI thread, and returns its result.
  return OnWindowMessage(message, wParam, lParam);
}

QWidget* MWindow::GetWidget() const { return host_; }

LRESULT MWindow::OnWindowMessage(UINT, WPARAM, LPARAM) { return 0; }

void MWindow::OnMinimize() {
  if (host_ != nullptr) host_->showMinimized();
}

void MWindow::OnMaximize() {
  if (host_ == nullptr) return;
  if (host_->isMaximized()) {
    host_->showNormal();
  } else {
    host_->showMaximized();
  }
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window gives false.
  return window != nullptr && window->PostMessage(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// PaintManager

void PaintManager::SetBackColor(std::uint32_t color1, std::uint32_t color2) {
  color1_ = color1;
  color2_ = color2;
  // set_ records that the two gradient colours have been supplied.
  set_ = true;
}

// ---------------------------------------------------------------------------
// MDialog

MDialog::MDialog() = default;

MDialog::~MDialog() {
  // Controls first: their widgets are children of the window.
  DestroyContents();
}

void MDialog::DestroyContents() {
  if (timer_ != nullptr) {
    timer_->stop();
    // Only stopped here. The host still owns the timer, and a later SetMTimer makes a new one.
    timer_ = nullptr;  // a child of the window, deleted with it
  }
  timerControls_.clear();
  // The controls are moved out first, so controls_ is already empty while they are destroyed and
  // GetControl finds none of them.
  std::vector<std::unique_ptr<MControl>> controls = std::move(controls_);
  controls_.clear();
  // No host on the UI thread marks the DestroyWindow path, which may still be inside a control's
  // handler.
  if (!controls.empty() && Manager::IsUiThread() && Host() == nullptr) {
    // DestroyWindow from a control's own handler: drop the controls once the
    // handler has returned.
    auto holder = std::make_shared<std::vector<std::unique_ptr<MControl>>>(std::move(controls));
    Manager::PostToUiThread([holder] {
      while (!holder->empty()) holder->pop_back();
    });
    return;
  }
  // Newest first: members of a page go before the page, the tab strip
  // before the pages it points to.
  while (!controls.empty()) controls.pop_back();
}

int MDialog::OnInitDialog() { return 1; }

void MDialog::InitUI(const CRect&) {}

int MDialog::UISize(const CRect&) { return 0; }

int MDialog::OnMessage(int, int, LPARAM, LPARAM) { return 0; }

int MDialog::OnNcActivate(int) { return 0; }

int MDialog::OnTimer(int) { return 0; }

void MDialog::OnCreateContents(const CRect& client) {
  UiHostWidget* host = Host();
  // Translucency is set before any control is built.
  if (layered_) host->setAttribute(Qt::WA_TranslucentBackground, true);
  InitUI(client);
  // contentsBuilt_ is set only after InitUI, so resize events during InitUI do not call UISize.
  // After that, the first UISize runs before OnInitDialog.
  contentsBuilt_ = true;
  UISize(GetClientRect());
  OnInitDialog();
}

void MDialog::OnHostResized(const CRect& client) {
  if (contentsBuilt_) UISize(client);
}

void MDialog::OnHostActivated(bool active) { OnNcActivate(active ? 1 : 0); }

void MDialog::OnHostTimer() {
  // The dialog's own OnTimer gets id 1 on each tick, before any registered control.
  OnTimer(1);
  for (MControl* control : timerControls_) control->OnMTimer();
}

void MDialog::OnHostPaint(QPainter& painter) {
  QWidget* host = Host();
  const QRect area = host->rect();
  // The gradient runs top to bottom. The solid dark fill is used only when the window is neither
  // layered nor given an image, so a layered window without one stays see-through.
  if (paintManager_.HasBackColor()) {
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, uikit::ColorFromRgb(paintManager_.GetBackColor1()));
    gradient.setColorAt(1, uikit::ColorFromRgb(paintManager_.GetBackColor2()));
    painter.fillRect(area, gradient);
  } else if (!layered_ && bkImage_.empty()) {
    painter.fillRect(area, QColor(0x1B, 0x22, 0x2B));
  }
  if (!bkImage_.empty()) {
    QPixmap image = uikit::LoadImage(bkImage_);
    if (!image.isNull()) {
      // backValue_ reaches DrawStretched only in back mode 1, and 0 is passed otherwise.
      uikit::DrawStretched(painter, area, image, backMode_ == 1 ? backValue_ : 0);
    } else if (!paintManager_.HasBackColor()) {
      painter.fillRect(area, QColor(0x1B, 0x22, 0x2B));
    }
  }
}

void MDialog::SetMTimer(int intervalMs) {
  UiHostWidget* host = Host();
  if (host == nullptr) return;
  // The timer is a child of the host and is made once. Later calls restart it with the new
  // interval, at least 1 ms.
  if (timer_ == nullptr) {
    timer_ = new QTimer(host);
    QObject::connect(timer_, &QTimer::timeout, host, [this] { OnHostTimer(); });
  }
  timer_->start(std::max(intervalMs, 1));
}

void MDialog::KillMTimer() {
  if (timer_ != nullptr) timer_->stop();
}

MControl* MDialog::CreateControl(std::string_view className, int id, const CRect& rect, std::u16string_view title,
                                 int value1, int value2) {
  return CreateInGroup(nullptr, className, id, rect, title, value1, value2, false);
}

MControl* MDialog::CreateArea(std::string_view className, int id, const CRect& rect, std::u16string_view title,
                              int value1, int value2) {
  return CreateInGroup(nullptr, className, id, rect, title, value1, value2, true);
}

MControl* MDialog::CreateInGroup(MTabLayout* group, std::string_view className, int id, const CRect& rect,
                                 std::u16string_view title, int value1, int value2, bool area) {
  UIKIT_ASSERT_UI_THREAD();
  UiHostWidget* host = Host();
  // Null is returned when there is no host yet or when the class name makes no control.
  if (host == nullptr) return nullptr;
  std::unique_ptr<MControl> control = uikit::MakeControl(className);
  if (control == nullptr) return nullptr;
  control->Attach(this, group, id, host, rect, title, value1, value2, area);
  MControl* raw = control.get();
  controls_.push_back(std::move(control));
  // The message label is raised after each new control so it stays on top.
  if (messageLabel_ != nullptr) messageLabel_->raise();
  return raw;
}

MControl* MDialog::GetControl(int id) const {
  // A linear search in creation order, so with duplicate ids the first control made wins.
  for (const auto& control : controls_) {
    if (control->GetID() == id) return control.get();
  }
  return nullptr;
}

void MDialog::RegisterTimerControl(MControl* control) {
  // A control registered twice still gets only one tick each time.
  if (std::find(timerControls_.begin(), timerControls_.end(), control) == timerControls_.end()) {
    timerControls_.push_back(control);
  }
}

int MDialog::ReportEvent(MControl* control, int eventCode, LPARAM param) {
  UIKIT_ASSERT_UI_THREAD();
  // The control's id becomes the first argument, and the fourth is always 0.
  return OnMessage(control->GetID(), eventCode, param, 0);
}

void MDialog::LoadBKImage(std::u16string_view file) {
  bkImage_.assign(file);
  if (Host() != nullptr) Host()->update();
}

void MDialog::SetBackMode(int mode, int value) {
  backMode_ = mode;
  // No repaint is requested here. The new mode is used at the next paint.
  backValue_ = value;
}

void MDialog::SetLayeredWindow(int on) {
  layered_ = on != 0;
  // Without a host, the flag is applied later by OnCreateContents.
  if (Host() != nullptr) Host()->setAttribute(Qt::WA_TranslucentBackground, layered_);
}

void MDialog::EnableWndDrag(int on) { dragEnabled_ = on != 0; }

void MDialog::SetMessage(std::u16string_view text, const CRect& rect, int fontSize) {
  UIKIT_ASSERT_UI_THREAD();
  // The text is stored even before a host exists, but the label is made only once there is one.
  messageText_.assign(text);
  UiHostWidget* host = Host();
  if (host == nullptr) return;
  if (messageLabel_ == nullptr) {
    messageLabel_ = new QLabel(host);
    // The label passes clicks through to the controls beneath it.
    messageLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    messageLabel_->setAlignment(Qt::AlignCenter);
    messageLabel_->setWordWrap(true);
  }
  QFont font(ToQ(Manager::GetFontName()));
  font.setPixelSize(std::max(fontSize, 1));
  messageLabel_->setFont(font);
  messageLabel_->setStyleSheet(QStringLiteral("color: #B8D3EF; background: transparent;"));
  messageLabel_->setText(ToQ(text));
  messageLabel_->setGeometry(rect.left, rect.top, std::max(rect.Width(), 0), std::max(rect.Height(), 0));
  // The label is shown only with non-empty text and a non-empty rectangle. An empty text hides it
  // without deleting it.
  messageLabel_->setVisible(!text.empty() && !rect.IsRectEmpty());
  messageLabel_->raise();
}
