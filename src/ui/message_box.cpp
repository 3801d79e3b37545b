/*
 * Builds and runs the program's modal message box and its busy dialog, and shortens file paths for
 * display in the box. ShowMessageBox fills a CUIMessageBox on the stack with a title, text and
 * style, creates it over its parent and runs it. InitUI lays out the heading, the wrapped message
 * and one or two buttons from those fields, and OnMessage ends the loop with DoOK or DoCancel on a
 * button click. WaitDlg is created once over its parent's rectangle and shows a looping animation
 * until the program ends it.
 */
#include "ui/message_box.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <vector>

#include "ui/lang_text.h"
#include "uikit/controls.h"

namespace {
constexpr std::uint32_t kTextColor = 0xFFB8D3EF;
// Both dialogs are borderless popups, and WS_EX_TOOLWINDOW keeps them off the taskbar.
constexpr std::uint32_t kPopupStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}  // namespace

// ---------------------------------------------------------------------------
// CUIMessageBox

int CUIMessageBox::OnInitDialog() {
  MDialog::OnInitDialog();
  SetTopMost(true);
  return 1;
}

void CUIMessageBox::InitUI(const CRect& client) {
  const int L = client.left;
  const int R = client.right;
  const int B = client.bottom;
  SetLayeredWindow(1);

  if (auto* heading = dynamic_cast<MText*>(CreateArea("MText", 31, CRect{20, 15, R - 20, 45}, title_, 1, 1))) {
    heading->SetFontWidth(16);
    heading->SetAlignment(1);
    heading->SetTextColor(kTextColor);
  }
  if (auto* message = dynamic_cast<MText*>(CreateArea("MText", 32, CRect{20, 50, R - 20, B - 50}, text_, 1, 1))) {
    message->SetFontWidth(16);
    message->SetVAlignment(4);
    message->SetAlignment(1);
    message->SetTextColor(kTextColor);
    message->SetWordWrap(true);
  }
  auto makeButton = [this](int id, const CRect& rect, int textNumber, std::uint32_t color) {
    auto* button = dynamic_cast<MButton*>(CreateControl("MButton", id, rect, GetLangText(textNumber), 1, 1));
    if (button == nullptr) return;
    button->SetFontWidth(16);
    button->SetImage(u"img_button.png", 4);
    button->SetTextColor(color);
  };
  if (style_ == kMessageBoxConfirmCancel) {
    // Two buttons, each 100 wide and 40 apart, centred: for a client 430 wide C is 215, giving
    // 95..195 and 235..335.
    const int C = (R - L) / 2;
    makeButton(33, CRect{C - 120, B - 50, C - 20, B - 14}, 23, 0xFFFFFFFF);
    makeButton(34, CRect{C + 20, B - 50, C + 120, B - 14}, 25, 0xFFFFFFFF);
  } else {
    // The single button spans the width less 60 on each side.
    makeButton(33, CRect{60, B - 50, R - 60, B - 14}, 20, kTextColor);
  }
}

int CUIMessageBox::OnMessage(int controlId, int eventCode, LPARAM, LPARAM) {
  // Only clicks count; any other control id leaves the box open.
  if (eventCode != kEventClick) return 0;
  if (controlId == 33) {
    DoOK();
    return 1;
  }
  if (controlId == 34) {
    DoCancel();
    return 1;
  }
  return 0;
}

int ShowMessageBox(HWND parent, std::u16string_view text, std::u16string_view title, int style) {
  CUIMessageBox box;
  box.SetTitle(title);
  box.SetText(text);
  box.LoadBKImage(u"bk_prompt.png");
  box.SetBackMode(1, 30);
  // InitUI builds the texts and buttons from these fields, so they are set before Create.
  box.SetStyle(style);
  box.Create(parent, u"MessageBox", kPopupStyle, WS_EX_TOOLWINDOW, CRect{0, 0, 430, 230});
  // Over its owner wherever that stands; the screen when there is none.
  box.CenterWindow(parent);
  // Anything but the first button is a cancel.
  return box.ShowModal(SW_SHOWNORMAL) == IDOK ? IDOK : IDCANCEL;
}

int ShowMessageBox(HWND parent, const char16_t* text, const char16_t* title, int style) {
  return ShowMessageBox(parent, std::u16string_view(text != nullptr ? text : u""),
                        std::u16string_view(title != nullptr ? title : u""), style);
}

// ---------------------------------------------------------------------------
// WaitDlg

CRect WaitDlg::PlaceOver(const CRect& parentWindow) {
  // Centres a fixed 102 by 102 window: a parent from 100 to 1221 gives x = 100 + (1121 - 102) / 2
  // = 609.
  const int x = parentWindow.left + (parentWindow.right - parentWindow.left - 102) / 2;
  const int y = parentWindow.top + (parentWindow.bottom - parentWindow.top - 102) / 2;
  return CRect{x, y, x + 102, y + 102};
}

void WaitDlg::DoModal(HWND parent) {
  // With no parent, the empty rectangle places the dialog at -51..51, and the centring below
  // replaces that position.
  const CRect parentRect = parent != nullptr ? parent->GetWindowRect() : CRect{};
  // A dialog that already exists is shown again as it is, not rebuilt or moved.
  if (!IsCreated()) {
    Create(parent, u"WaitDlg", kPopupStyle, WS_EX_TOOLWINDOW, PlaceOver(parentRect));
    // Without a parent window the screen is the reference.
    if (parent == nullptr) CenterWindow(nullptr);
  }
  ShowModal(SW_SHOW);
}

int WaitDlg::OnInitDialog() {
  MDialog::OnInitDialog();
  GetPaintManager().SetBackColor(0x333333, 0x333333);
  SetTopMost(true);
  SetMTimer(10);
  EnableWndDrag(1);
  return 1;
}

void WaitDlg::InitUI(const CRect&) {
  SetLayeredWindow(1);
  if (auto* animation = dynamic_cast<CGifPicture*>(CreateControl("CGifPicture", 30, CRect{1, 1, 101, 101}, {}, 1, 1))) {
    animation->SetImage(u"loading.gif", 1);
    animation->SetRunState(1, 0);
    animation->AddMTimer();
  }
}

std::u16string ShownPath(const std::string& path) {
  constexpr size_t kHead = 16;
  constexpr size_t kTail = 48;
  // Whole characters, so no cut or break splits one.
  const QString text = QString::fromStdString(path);
  // Grapheme clusters, so an accented letter or an emoji sequence counts as one character.
  std::vector<QString> characters;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  // toNextBoundary gives -1 past the end, which stops the loop.
  for (qsizetype from = 0, to = finder.toNextBoundary(); to > from; from = to, to = finder.toNextBoundary())
    characters.push_back(text.mid(from, to - from));
  // Only paths of more than 65 characters are cut: a path of 100 keeps indexes 0..15, the ellipsis
  // at 16 in place of the 17th character, and the last 48, for 65 in all.
  if (characters.size() > kHead + 1 + kTail) {
    characters.erase(characters.begin() + kHead + 1, characters.end() - kTail);
    characters[kHead] = QStringLiteral("\u2026");
  }
  return QStringList(characters.begin(), characters.end()).join(QChar(0x200B)).toStdU16String();
}
