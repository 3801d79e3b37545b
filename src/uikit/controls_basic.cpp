// Texts, pictures, panels and the button family.
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "uikit/controls.h"
#include "uikit/image.h"
#include "uikit/manager.h"

using uikit::ColorFromArgb;
using uikit::ColorFromRgb;
using uikit::ToQString;

namespace {

// Fallback colours for controls that have no image: the panel fill, the accent for checked marks,
// the pressed face and the switch track, and the frame for outlines and hover fills.
const QColor kPanel(0x1F, 0x2C, 0x37);
const QColor kAccent(0x3E, 0x8E, 0xDE);
const QColor kFrame(0x3E, 0x55, 0x6D);

// Compares the release point against 0 and the control's own width and height, so the position is
// taken in the control's local coordinates. It also requires the left button. For example, on an
// 80x24 control a release at (80, 10) fails, because x must stay below 80.
bool ReleasedInside(QMouseEvent* event, const MControl* control) {
  const CRect r = control->GetRect();
  const QPoint p = event->position().toPoint();
  return event->button() == Qt::LeftButton && p.x() >= 0 && p.y() >= 0 && p.x() < r.Width() && p.y() < r.Height();
}

}  // namespace

// ---------------------------------------------------------------------------
// MGroupCheck

void MGroupCheck::ApplyCheck(MControl* self, bool checked) {
  SetCheckedFlag(checked);
  // Unchecking touches only this control. Checking clears the others only when there is a group
  // name and an owner whose controls can be scanned.
  if (!checked || groupName_.empty() || self->GetOwner() == nullptr) return;
  for (const auto& other : self->GetOwner()->Controls()) {
    if (other.get() == self) continue;
    // Owner controls that are not MGroupCheck come back null from the cast and are skipped.
    auto* member = dynamic_cast<MGroupCheck*>(other.get());
    // Only peers with the same group name that are checked now are cleared and repainted. The
    // others are left alone, so at most one member of a group stays checked after a check.
    if (member != nullptr && member->groupName_ == groupName_ && member->GetCheckedFlag()) {
      member->SetCheckedFlag(false);
      other->UpdateControl();
    }
  }
}

// ---------------------------------------------------------------------------
// MText

void MText::SetWordWrap(bool wrap) {
  wordWrap_ = wrap;
  Repaint();
}

QFont MText::FittedFont(const QRect& area) const {
  QFont font = MakeFont();
  // Shrinking applies only to wrapped, non-empty text. Unwrapped text keeps the control's own
  // font.
  if (!wordWrap_ || title_.empty()) return font;
  const QString text = ToQString(title_);
  // Sizes are tried from the base pixel size down to just above two thirds of it. The first one
  // whose wrapped height fits the area is kept. For example, base 18 gives smallest 12, so 18
  // through 13 are tried and 12 is used if none of them fits.
  const int smallest = std::max(1, font.pixelSize() * 2 / 3);
  for (int size = font.pixelSize(); size > smallest; --size) {
    font.setPixelSize(size);
    // Measured with the same alignment and wrap flag that Paint draws with, so the fit found here
    // matches the text that is drawn.
    const QRect needed = QFontMetrics(font).boundingRect(area, QtAlignment() | Qt::TextWordWrap, text);
    if (needed.height() <= area.height()) return font;
  }
  font.setPixelSize(smallest);
  return font;
}

void MText::Paint(QPainter& painter, const QRect& area) {
  if (title_.empty()) return;
  painter.setFont(FittedFont(area));
  painter.setPen(ColorFromArgb(textColor_));
  int flags = QtAlignment();
  // The wrap flag is added only when wrapping is on, which matches the measurement in FittedFont.
  if (wordWrap_) flags |= Qt::TextWordWrap;
  painter.drawText(area, flags, ToQString(title_));
}

// ---------------------------------------------------------------------------
// MPicture

void MPicture::SetShowMode(int mode, int value) {
  showMode_ = mode;
  showValue_ = value;
  Repaint();
}

void MPicture::SetFixedTop(int rows) {
  // Negative rows clamp to 0, which turns off the fixed-top path in Paint.
  fixedTop_ = std::max(rows, 0);
  Repaint();
}

CSize MPicture::GetImageSize() const {
  // The size is that of state frame 0. An empty size comes back when the picture has no image.
  QPixmap image = StateImage(0);
  if (image.isNull()) return {};
  return CSize{image.width(), image.height()};
}

void MPicture::Paint(QPainter& painter, const QRect& area) {
  QPixmap image = StateImage(0);
  if (image.isNull()) return;
  // The modes are checked in order: 3 stretches using showValue_, and 1 draws at natural size
  // centred on the area, so a larger image reaches past the area. The fixed-top split is used only
  // when neither mode applies, and otherwise the image fills the area.
  if (showMode_ == 3) {
    uikit::DrawStretched(painter, area, image, showValue_);
  } else if (showMode_ == 1) {
    QRect target(QPoint(0, 0), image.size());
    target.moveCenter(area.center());
    painter.drawPixmap(target, image);
  } else if (fixedTop_ > 0) {
    uikit::DrawWithFixedTop(painter, area, image, fixedTop_);
  } else {
    painter.drawPixmap(area, image);
  }
}

// ---------------------------------------------------------------------------
// CArea, CRoundArea

void CArea::SetTransparent(int transparent, int alpha, std::uint32_t colorref) {
  // Only transparent == 0 fills. Any other value makes Paint draw nothing.
  filled_ = transparent == 0;
  alpha_ = alpha;
  color_ = colorref;
  Repaint();
}

void CArea::Paint(QPainter& painter, const QRect& area) {
  if (!filled_) return;
  QColor color = ColorFromRgb(color_);
  // Alpha is applied only when strictly between 0 and 255. Otherwise the colour keeps the alpha
  // that ColorFromRgb gave it.
  if (alpha_ > 0 && alpha_ < 255) color.setAlpha(alpha_);
  painter.fillRect(area, color);
}

void CRoundArea::SetColor(std::uint32_t argb) {
  color_ = argb;
  Repaint();
}

void CRoundArea::Paint(QPainter& painter, const QRect& area) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(ColorFromArgb(color_));
  // The half-pixel inset keeps the rounded fill inside the control's pixels. With no pen, only the
  // fill is drawn.
  painter.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// ---------------------------------------------------------------------------
// Buttons

void MButton::PaintFace(QPainter& painter, const QRect& area, int frame) {
  QPixmap image = StateImage(frame);
  if (!image.isNull()) {
    // A button image is stretched to the whole face. DrawStretched gets 6 when imageMode_ is above
    // 1, and 0 otherwise.
    uikit::DrawStretched(painter, area, image, imageMode_ > 1 ? 6 : 0);
    return;
  }
  // Without an image file the button still looks like one.
  QColor face = frame == 3 ? QColor(0x2A, 0x33, 0x3C) : frame == 2 ? kAccent.darker(130) : frame == 1 ? kFrame : kPanel;
  painter.setPen(kFrame);
  painter.setBrush(face);
  painter.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

QFont MButton::TitleFont(const QSize& size) const {
  // A few pixels of the face stay clear on each side.
  return uikit::FitFont(MakeFont(), ToQString(title_), QSize(size.width() - 8, size.height()));
}

void MButton::Paint(QPainter& painter, const QRect& area) {
  PaintFace(painter, area, StateIndex());
  if (title_.empty()) return;
  painter.setFont(TitleFont(area.size()));
  QColor text = ColorFromArgb(textColor_);
  // A disabled button keeps its colour but draws its title at alpha 120.
  if (!IsEnabled()) text.setAlpha(120);
  painter.setPen(text);
  painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, ToQString(title_));
}

void MButton::MouseRelease(QMouseEvent* event) {
  // pressed_ is read before the base handler runs, so the click test sees the press state as it
  // was when the release arrived.
  const bool wasPressed = pressed_;
  MControl::MouseRelease(event);
  if (wasPressed && IsEnabled() && ReleasedInside(event, this)) Report(kEventClick);
}

void CIconButton::SetIconImage(std::u16string_view file, int mode) {
  icon_.assign(file);
  // Modes below 1 become 1, and the mode is passed to uikit::Frame as the frame layout of the icon
  // file.
  iconMode_ = std::max(mode, 1);
  Repaint();
}

void CIconButton::SetTextRect(const CRect& textRect, const CRect& iconRect) {
  textRect_ = textRect;
  iconRect_ = iconRect;
  // Setting the rectangles switches Paint from the default left-icon layout to these two
  // rectangles.
  hasRects_ = true;
  Repaint();
}

void CIconButton::Paint(QPainter& painter, const QRect& area) {
  PaintFace(painter, area, StateIndex());
  // The default icon box is 12x12, 8 px from the left edge and centred vertically. For example, an
  // area 30 high puts it 9 px down.
  QRect iconArea(area.left() + 8, area.top() + (area.height() - 12) / 2, 12, 12);
  QRect textArea = area;
  if (hasRects_) {
    iconArea = QRect(iconRect_.left, iconRect_.top, iconRect_.Width(), iconRect_.Height());
    textArea = QRect(textRect_.left, textRect_.top, textRect_.Width(), textRect_.Height());
  }
  QPixmap icon = uikit::Frame(uikit::LoadImage(icon_), iconMode_, 0);
  if (!icon.isNull()) {
    // The icon keeps its shape, centred in its rectangle.
    const QSize size = icon.size().scaled(iconArea.size(), Qt::KeepAspectRatio);
    // For example, a 24x16 icon in the 12x12 box scales to 12x8 and is centred in the box.
    iconArea = QRect(iconArea.center() - QPoint(size.width() / 2, size.height() / 2), size);
    painter.drawPixmap(iconArea, icon);
  }
  painter.setFont(MakeFont());
  painter.setPen(ColorFromArgb(textColor_));
  const QString text = ToQString(title_);
  // Centred in its rectangle, but never over the icon.
  const int width = painter.fontMetrics().horizontalAdvance(text);
  int left = textArea.left() + (textArea.width() - width) / 2;
  // The text moves only when its centred start falls within 6 px of the icon's right edge and the
  // text rectangle begins at or left of that edge. For example, with textArea 0..99, text 60 wide
  // and icon right 19, left goes from 20 to 25.
  if (!icon.isNull() && left < iconArea.right() + 6 && textArea.left() <= iconArea.right()) left = iconArea.right() + 6;
  // The drawing width never drops below the text's own width, so a pushed-right title is not
  // clipped by the rectangle.
  painter.drawText(QRect(left, textArea.top(), std::max(width, textArea.right() - left), textArea.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
}

void CTextButton::Paint(QPainter& painter, const QRect& area) {
  QFont font = MakeFont();
  // Only style 4 underlines on hover. Every style lightens the text while hovered.
  if (style_ == 4 && hovered_) font.setUnderline(true);
  painter.setFont(font);
  QColor text = ColorFromArgb(textColor_);
  if (hovered_) text = text.lighter(120);
  painter.setPen(text);
  painter.drawText(area, QtAlignment(), ToQString(title_));
}

// The tooltip follows the title whenever the title changes.
void CHelpButton::OnTitleChanged() { SetTooltip(title_); }

void CHelpButton::Paint(QPainter& painter, const QRect& area) {
  QPixmap image = StateImage(StateIndex());
  if (!image.isNull()) {
    painter.drawPixmap(area, image);
    return;
  }
  painter.setPen(kFrame);
  painter.setBrush(hovered_ ? kFrame : kPanel);
  painter.drawEllipse(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5));
  painter.setPen(ColorFromArgb(textColor_));
  painter.drawText(area, Qt::AlignCenter, QStringLiteral("?"));
}

// ---------------------------------------------------------------------------
// Check, radio and switch buttons

void CCheckButton::SetCheck(int checked) {
  UIKIT_ASSERT_UI_THREAD();
  // Any non-zero value checks the box. The change is not reported as a click.
  checked_ = checked != 0;
  Repaint();
}

void CCheckButton::UserToggle() { checked_ = !checked_; }

void CCheckButton::MouseRelease(QMouseEvent* event) {
  const bool wasPressed = pressed_;
  MControl::MouseRelease(event);
  // The state changes only for a press that began here, on an enabled button, with a left release
  // inside it.
  if (!wasPressed || !IsEnabled() || !ReleasedInside(event, this)) return;
  // The state is toggled and repainted before Report, so a handler that reads the check sees the
  // new value.
  UserToggle();
  Repaint();
  Report(kEventClick);
}

void CCheckButton::Paint(QPainter& painter, const QRect& area) {
  // The box is at most 16 px and centred vertically at the left edge. The title starts 6 px to its
  // right.
  const int box = std::min(area.height(), 16);
  QRect mark(area.left(), area.top() + (area.height() - box) / 2, box, box);
  // Mode 8: four states unchecked, then four checked.
  QPixmap image = StateImage((checked_ ? 4 : 0) + StateIndex());
  if (!image.isNull()) {
    painter.drawPixmap(mark, image);
  } else {
    painter.setPen(kFrame);
    painter.setBrush(kPanel);
    painter.drawRoundedRect(QRectF(mark).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    if (checked_) {
      painter.setPen(QPen(kAccent, 2));
      // The tick is drawn as two line segments, down to the bottom centre and then up to the top
      // right.
      painter.drawLine(mark.left() + 3, mark.center().y(), mark.center().x(), mark.bottom() - 3);
      painter.drawLine(mark.center().x(), mark.bottom() - 3, mark.right() - 2, mark.top() + 3);
    }
  }
  painter.setFont(MakeFont());
  QColor text = ColorFromArgb(textColor_);
  if (!IsEnabled()) text.setAlpha(120);
  painter.setPen(text);
  painter.drawText(area.adjusted(box + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, ToQString(title_));
}

void CRadioButton::SetCheck(int checked) {
  UIKIT_ASSERT_UI_THREAD();
  // Unchecking clears only this button. Checking also clears the checked peers in its group.
  ApplyCheck(this, checked != 0);
  Repaint();
}

void CRadioButton::SetCheckedFlag(bool checked) { checked_ = checked; }

// A user click always checks a radio and never unchecks it.
void CRadioButton::UserToggle() { ApplyCheck(this, true); }

void CRadioButton::Paint(QPainter& painter, const QRect& area) {
  const int box = std::min(area.height(), 16);
  QRect mark(area.left(), area.top() + (area.height() - box) / 2, box, box);
  QPixmap image = StateImage((checked_ ? 4 : 0) + StateIndex());
  if (!image.isNull()) {
    painter.drawPixmap(mark, image);
  } else {
    painter.setPen(kFrame);
    painter.setBrush(kPanel);
    painter.drawEllipse(QRectF(mark).adjusted(0.5, 0.5, -0.5, -0.5));
    if (checked_) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(kAccent);
      painter.drawEllipse(QRectF(mark).adjusted(4, 4, -4, -4));
    }
  }
  painter.setFont(MakeFont());
  QColor text = ColorFromArgb(textColor_);
  if (!IsEnabled()) text.setAlpha(120);
  painter.setPen(text);
  painter.drawText(area.adjusted(box + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, ToQString(title_));
}

void CSwitchButton::SetSwitchImage(std::u16string_view off, std::u16string_view on, int mode) {
  // The off image goes through SetImage, which also takes the mode, while the on file is only
  // stored.
  SetImage(off, mode);
  onImage_.assign(on);
}

void CSwitchButton::Paint(QPainter& painter, const QRect& area) {
  // The on image is used only when checked and set. Otherwise the off image is drawn.
  const std::u16string& file = checked_ && !onImage_.empty() ? onImage_ : image_;
  // The state picks the frame only when imageMode_ is above 1. Otherwise frame 0 is drawn, scaled
  // to fit and centred.
  QPixmap image = uikit::Frame(uikit::LoadImage(file), imageMode_, imageMode_ > 1 ? StateIndex() : 0);
  if (!image.isNull()) {
    QRect target(QPoint(0, 0), image.size().scaled(area.size(), Qt::KeepAspectRatio));
    target.moveCenter(area.center());
    painter.drawPixmap(target, image);
    return;
  }
  const int h = std::min(area.height(), 24);
  // The fallback track is at most 24 high and at most twice as wide as high. For example, an area
  // of 60x30 gives h 24 and a track 46 wide.
  QRectF track(area.left() + 1, area.top() + (area.height() - h) / 2.0, std::min(area.width(), 2 * h) - 2, h);
  painter.setPen(Qt::NoPen);
  painter.setBrush(checked_ ? kAccent : kFrame);
  painter.drawRoundedRect(track, h / 2.0, h / 2.0);
  painter.setBrush(QColor(0xE8, 0xF0, 0xF8));
  const double knob = h - 6;
  // The knob is h minus 6 across with a 3 px margin. With h 24 it is 18 across and sits 21 px in
  // from the track's right end when checked.
  const double x = checked_ ? track.right() - knob - 3 : track.left() + 3;
  painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
}

// ---------------------------------------------------------------------------
// ColorButtonEx

void ColorButtonEx::SetColor(std::uint32_t argb) {
  color_ = argb;
  Repaint();
}

void ColorButtonEx::SetCheck(int checked) {
  UIKIT_ASSERT_UI_THREAD();
  ApplyCheck(this, checked != 0);
  Repaint();
}

void ColorButtonEx::SetCheckedFlag(bool checked) { checked_ = checked; }

void ColorButtonEx::MouseRelease(QMouseEvent* event) {
  const bool wasPressed = pressed_;
  MControl::MouseRelease(event);
  if (!wasPressed || !IsEnabled() || !ReleasedInside(event, this)) return;
  // As with a radio, a click always checks the button and clears its checked group peers before
  // reporting.
  ApplyCheck(this, true);
  Repaint();
  Report(kEventClick);
}

void ColorButtonEx::Paint(QPainter& painter, const QRect& area) {
  // OR-ing in 0xFF000000 sets the ARGB alpha byte, so the swatch is always drawn opaque whatever
  // alpha the stored colour has.
  const QColor color = ColorFromArgb(color_ | 0xFF000000u);
  QRectF face = QRectF(area).adjusted(1, 1, -1, -1);
  painter.setPen(QPen(checked_ ? color : kFrame, checked_ ? 2 : 1));
  // A checked button fills with its own colour at alpha 60 and draws a 2 px border in the full
  // colour.
  painter.setBrush(checked_ ? QColor(color.red(), color.green(), color.blue(), 60) : (hovered_ ? kFrame : kPanel));
  painter.drawRoundedRect(face, 6, 6);
  painter.setFont(MakeFont());
  QColor text = ColorFromArgb(textColor_);
  if (!IsEnabled()) text.setAlpha(120);
  painter.setPen(text);
  painter.drawText(area, Qt::AlignCenter, ToQString(title_));
}
