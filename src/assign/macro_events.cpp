/*
 * Builds the texts the event list shows for arrows, delays and moves by x and y, packs a move's
 * two axes into one value, cuts names to the page's length and picks stamps for new events. It
 * also maps the button picker's data to button events and back, both ways through the one kPicker
 * table.
 */
#include "assign/macro_events.h"

#include "platform/text.h"

std::u16string ArrowText(char16_t arrow, std::u16string_view name) {
  std::u16string text{arrow, u' ', u' '};
  text.append(name);
  return text;
}

std::u16string DelayText(int ms) { return u" -   " + platform::FormatDecimal(ms) + u" ms"; }

std::u16string MoveXYText(int x, bool left, int y, bool up) {
  return ArrowText(left ? kArrowLeft : kArrowRight, platform::FormatDecimal(x)) + u"," +
         ArrowText(up ? kArrowUp : kArrowDown, platform::FormatDecimal(y));
}

int PackMoveXY(int x, bool left, int y, bool up) {
  // Axes over 127 are masked to their low seven bits. Example: x 5 left, y 3 down gives 5 | 0x80 |
  // 3 << 8 = 901.
  return (x & 0x7F) | (left ? 0x80 : 0) | (y & 0x7F) << 8 | (up ? 0x8000 : 0);
}

std::u16string_view CutToTextLength(std::u16string_view text) {
  if (text.size() <= kMaxTextLength) return text;
  // A high surrogate in the last kept unit would lose its low half, so the cut drops it too.
  const bool splitsPair = text[kMaxTextLength - 1] >= 0xD800 && text[kMaxTextLength - 1] <= 0xDBFF;
  return text.substr(0, splitsPair ? kMaxTextLength - 1 : kMaxTextLength);
}

uint32_t NextEventStamp(uint32_t now, std::optional<uint32_t> largest) {
  // With now 1000, a largest of 1000 gives 1001, 999 gives 1000, and none gives 1000.
  return largest && *largest >= now ? *largest + 1 : now;
}

namespace {

struct PickerRow {
  int datum;
  std::u16string_view name;
  int bits;
  int wheel;
};

// Bits as a button event stores them: LB 1, RB 2, MB 4, Backward 8, Forward 16.
constexpr PickerRow kPicker[] = {
    {1, u"LB", 1, 0},       {3, u"RB", 2, 0},        {2, u"MB", 4, 0},          {5, u"Forward", 16, 0},
    {6, u"Backward", 8, 0}, {7, u"Scroll Up", 1, 1}, {8, u"Scroll Down", 1, -1},
};

}  // namespace

PickedButton ButtonOfPickerDatum(int datum) {
  for (const PickerRow& row : kPicker) {
    if (row.datum == datum) return PickedButton{row.name, row.bits, row.wheel};
  }
  return PickedButton{};
}

int PickerDatumOfButton(int bits, std::u16string_view text) {
  for (const PickerRow& row : kPicker) {
    // Both wheel rows store bits 1, so they match on their text alone; buttons must match the bits
    // too.
    if (text.ends_with(row.name) && (row.wheel != 0 || row.bits == bits)) return row.datum;
  }
  return 0;
}
