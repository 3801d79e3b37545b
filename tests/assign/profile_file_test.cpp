// The profile file's text, its reading and the values it may store.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "assign/profile_file.h"
#include "platform/text.h"

namespace {

// Converts UTF-16 to UTF-8, so expected texts and trace messages can be written as narrow string
// literals.
std::string U8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

// Builds the profile used for both the exact-text test and the round trip: one key item, light
// mode 0, every known setting set to "1" except two.
ProfileFile Sample() {
  ProfileFile p;
  // Holds each of the five characters that must be escaped in an attribute, so the expected name
  // shows every entity.
  p.name = u"A\"<&'>";
  // Button 2: kind 22, values 7, 1 and 3.
  p.keys.push_back(KeyAssignment{0, 0, 0, 2, 0, u"", 22, 7, 1, 3, u"Ctrl+ G"});
  p.lightMode = 0;
  // Giving every key the same value makes the position of each row in the expected text the only
  // thing under test.
  for (const std::u16string& k : ProfileFileSettingKeys()) p.settings[k] = u"1";
  p.settings[u"dpi_group0_value"] = u"800";
  // The removed setting is still written, with an empty value (leftbtn_lock value=""), so a
  // missing row never drops its element.
  p.settings.erase(u"leftbtn_lock");  // a missing row
  return p;
}

// Fixes the element order, attribute order and CRLF line ends. Groups count from 0 and elements
// from 1, so dpi_group0_value = 800 appears as DPI1.
TEST(ProfileFileText, EveryPartInItsPlace) {
  const char* expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<profile>\r\n"
      "<profileinfo name=\"A&quot;&lt;&amp;&apos;&gt;\">\r\n"
      "<keyitems>\r\n"
      "<item key_code=\"2\" macro_type=\"22\" macro_value=\"7\" macro_value2=\"1\" macro_value3=\"3\" "
      "macro_desc=\"Ctrl+ G\"/>\r\n"
      "</keyitems>\r\n"
      "<Lightitems light_mode=\"0\"/>\r\n"
      "<Mouse_DPI dpi_flag=\"1\" dpi_index=\"1\" dpi_count=\"1\">\r\n"
      "<DPI1 value=\"800\" color=\"1\"/>\r\n"
      "<DPI2 value=\"1\" color=\"1\"/>\r\n"
      "<DPI3 value=\"1\" color=\"1\"/>\r\n"
      "<DPI4 value=\"1\" color=\"1\"/>\r\n"
      "<DPI5 value=\"1\" color=\"1\"/>\r\n"
      "<DPI6 value=\"1\" color=\"1\"/>\r\n"
      "</Mouse_DPI>\r\n"
      "<Mouse>\r\n"
      "<button_respondtime value=\"1\"/>\r\n"
      "<report_rate value=\"1\"/>\r\n"
      "<sensor_flag value=\"1\"/>\r\n"
      "<liftoff_height value=\"1\"/>\r\n"
      "<scroll_flag value=\"1\"/>\r\n"
      "<e-sports_flag value=\"1\"/>\r\n"
      "<leftbtn_lock value=\"\"/>\r\n"
      "</Mouse>\r\n"
      "</profileinfo>\r\n"
      "</profile>\r\n";
  EXPECT_EQ(U8(BuildProfileFileText(Sample())), expected);
}

// Values must be plain decimal digits, with no sign or spaces, and each key has its own range. For
// example, a DPI value must be 200 to 12800, and an rgb value at most 16777215. Leading zeros are
// dropped ("0800" is stored as "800"), and 99999999999 is refused rather than wrapped.
TEST(ProfileFileText, OnlyDecimalValuesInTheirRangeAreStored) {
  const struct {
    // A null stored value marks a refused value. The check below maps both sides to "refused" so
    // one comparison covers the stored and the refused cases.
    const char16_t *key, *text, *stored;  // null: refused
  } cases[] = {
      {u"dpi_group0_value", u"200", u"200"}, {u"dpi_group5_value", u"12800", u"12800"},
      {u"dpi_group3_value", u"199", nullptr}, {u"dpi_group3_value", u"12801", nullptr},
      {u"dpi_group2_value", u"0800", u"800"}, {u"dpi_group2_value", u"800 ", nullptr},
      {u"dpi_group2_value", u"+800", nullptr}, {u"dpi_group2_value", u"", nullptr},
      {u"dpi_group2_value", u"99999999999", nullptr}, {u"dpi_index", u"5", u"5"},
      {u"dpi_index", u"-1", nullptr}, {u"dpi_count", u"0", nullptr},
      {u"report_rate", u"1000", nullptr}, {u"button_respondtime", u"21", nullptr},
      {u"sensor_flag", u"255", u"255"}, {u"liftoff_height", u"0", nullptr},
      {u"e-sports_flag", u"2", u"2"}, {u"leftbtn_lock", u"2", nullptr},
      {u"dpi_group4_rgb", u"16777215", u"16777215"}, {u"dpi_group4_rgb", u"16777216", nullptr},
      {u"light_mode", u"1", nullptr},  // not a key of the file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.key) + " = '" + U8(c.text) + "'");
    EXPECT_EQ(ProfileSettingValue(c.key, c.text).value_or(u"refused"), c.stored ? c.stored : u"refused");
  }
}

// Each item is read on its own, and a refused item only drops itself. For example, key_code is
// accepted from 1 to 9, and macro_desc at 255 UTF-16 units: 253 ASCII units plus one surrogate
// pair is 255, accepted, while one more unit is refused.
TEST(ProfileFileText, KeyItemsAreReadOnlyWithEveryFieldInItsRange) {
  // 255 units of text, the last character a surrogate pair.
  const std::string text255 = std::string(253, 'd') + "\xF0\x9F\x98\x80";
  const struct {
    std::string item;  // the attributes of one key item
    bool read;
  } cases[] = {
      {"key_code='8' macro_type='27' macro_value='109'", true},
      {"key_code='1' macro_type='27' macro_value='99999'", false},  // no such emoji
      {"key_code='-2147483649' macro_type='1' macro_value='1'", false},
      {"key_code='0' macro_type='1' macro_value='1'", false},
      {"key_code='10' macro_type='1' macro_value='1'", false},
      {"key_code='9' macro_type='24' macro_value='1'", true},
      {"key_code='1' macro_type='22' macro_value='255' macro_value2='15'", true},
      {"key_code='1' macro_type='22' macro_value='256'", false},
      {"key_code='1' macro_type='22' macro_value='4' macro_value2='256'", false},
      {"key_code='1' macro_type='22' macro_value='4' macro_value2='-1'", false},
      {"key_code='1' macro_type='23' macro_value='2147483647'", true},  // a macro id: whether it exists is not the file's
      {"key_code='1' macro_type='22' macro_value='4' macro_desc='" + text255 + "'", true},
      {"key_code='1' macro_type='22' macro_value='4' macro_desc='" + text255 + "x'", false},
      {"key_code='1' macro_type='22' macro_value='4' macro_desc='" + std::string(1 << 20, 'd') + "'", false},
      {"key_code='1' macro_type='25' macro_value='9'", false},
      {"key_code='1' macro_type='26' macro_value='13'", true},
      {"key_code='1' macro_type='3' macro_value='2'", false},
      {"key_code='1' macro_type='28' macro_value='1'", false},
      {"key_code='1' macro_type='0' macro_value='1'", false},
      {"key_code='1' macro_type='104' macro_value='1279' macro_value3='65535'", true},
      {"key_code='1' macro_type='104' macro_value='255'", true},
      {"key_code='1' macro_type='104' macro_value='256'", false},  // would go out as key 0
      {"key_code='1' macro_type='104' macro_value='1023'", false},
      {"key_code='1' macro_type='104' macro_value='1505'", false},  // would go out as usage E1
      {"key_code='1' macro_type='104' macro_value='65' macro_value3='65536'", false},
      {"key_code='1' macro_type='105' macro_value='14'", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item.substr(0, 80));
    // Uses a minimal document without profileinfo and with single-quoted attributes, which the
    // reader also accepts.
    const std::string text = "<profile><keyitems><item " + c.item + "/></keyitems></profile>";
    const std::optional<ProfileFile> read = ParseProfileFileText(platform::Utf8ToUtf16(text));
    // A refused item never fails the whole read. It only raises leftOut by one, as the next two
    // checks show.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->keys.size(), c.read ? 1u : 0u);
    EXPECT_EQ(read->leftOut, c.read ? 0 : 1);
  }
}

// LeaveOutMissingMacros drops kind-23 assignments whose macro id is not in the set, adds one to
// leftOut for each, and keeps the other assignments in their order. Value 0 is kept only when
// value2 is also 0.
TEST(ProfileFileText, MacroItemsAreKeptOnlyForMacrosThatExist) {
  const std::set<int> macros = {1, 7};
  const struct {
    int kind, value, value2;
    bool kept;
  } cases[] = {
      {23, 7, 0, true},        {23, 1, 2, true},   {23, 99999, 0, false}, {23, 2, 0, false},
      {23, 0, 1, false},       // macro 0 is no macro
      {23, 0, 0, true},        // no assignment at all: the store keeps no row for it
      {22, 99, 0, true},       // other kinds name no macro
  };
  ProfileFile file;
  // Starting above zero shows that the call adds to the earlier count instead of replacing it.
  file.leftOut = 2;  // what the reading left out before
  int leftOut = 2;
  std::vector<int> kept;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // key_code is the case's position plus one, so the surviving codes show both which cases were
    // kept and their order.
    file.keys.push_back(KeyAssignment{0, 0, 0, static_cast<int>(i) + 1, 0, u"", c.kind, c.value, c.value2, 0, u""});
    if (c.kept) kept.push_back(static_cast<int>(i) + 1);
    leftOut += c.kept ? 0 : 1;
  }
  LeaveOutMissingMacros(file, macros);
  std::vector<int> left;
  for (const KeyAssignment& k : file.keys) left.push_back(k.key_code);
  EXPECT_EQ(left, kept);
  EXPECT_EQ(file.leftOut, leftOut);
}

// The reader takes DPI elements and Mouse children in a fixed order. An element met ahead of its
// turn is passed over without being counted in leftOut. For example, with DPI2 first, only DPI1
// (group 0, value 400) and DPI3 (group 2) are read.
TEST(ProfileFileText, ReadingFollowsTheFileOrder) {
  using Settings = std::map<std::u16string, std::u16string>;
  const ProfileFile sample = Sample();
  Settings written = sample.settings;
  // Groups 1 to 5 held "1", below the DPI range, so reading the written text refuses them. Each
  // refusal counts one in leftOut, which gives the 5 expected. leftbtn_lock was erased in Sample
  // and its empty value adds nothing.
  for (int i = 1; i < 6; ++i) written.erase(u"dpi_group" + platform::FormatDecimal(i) + u"_value");  // "1": no DPI
  const struct {
    const char* name;
    std::u16string text;
    // An empty optional means the read itself failed, which here happens only when the root
    // element is not profile.
    std::optional<Settings> settings;  // none: nothing read
    size_t keys;
    int leftOut = 0;
  } cases[] = {
      {"what was written: five DPI values of 1 left out", BuildProfileFileText(sample), written, 1, 5},
      {"DPI2 before DPI1: DPI2 passed over",
       u"<profile><profileinfo><Mouse_DPI><DPI2 value='900' color='2'/><DPI1 value='400'/>"
       u"<DPI3 value='300' color='3'/></Mouse_DPI></profileinfo></profile>",
       Settings{{u"dpi_group0_value", u"400"}, {u"dpi_group2_value", u"300"}, {u"dpi_group2_rgb", u"3"}}, 0},
      {"no profileinfo: its parts under the root; Mouse's children out of order",
       u"<profile><keyitems><item key_code='1' macro_type='1' macro_value='1'/></keyitems>"
       u"<Mouse><report_rate value='3'/><button_respondtime value='4'/></Mouse></profile>",
       Settings{{u"button_respondtime", u"4"}}, 1},
      {"values out of range left out, empty ones give nothing",
       u"<profile><keyitems><item key_code='1' macro_type='1' macro_value='1'/><item key_code='0' macro_value='1'/>"
       u"<item key_code='2' macro_type='99'/></keyitems>"
       u"<Mouse_DPI dpi_flag='' dpi_index='9' dpi_count='2'><DPI1 value='4000000000' color=''/></Mouse_DPI>"
       u"<Mouse><report_rate value=''/><leftbtn_lock value='x'/></Mouse></profile>",
       Settings{{u"dpi_count", u"2"}}, 1, 4},
      {"no root", u"<profiles><profileinfo/></profiles>", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ProfileFile> read = ParseProfileFileText(c.text);
    // Settings are compared only when a file was read; a failed read skips the remaining checks
    // through the continue.
    ASSERT_EQ(read.has_value(), c.settings.has_value());
    if (!read) continue;
    EXPECT_EQ(read->settings, *c.settings);
    EXPECT_EQ(read->keys.size(), c.keys);
    EXPECT_EQ(read->leftOut, c.leftOut);
  }
  // Round trip: the escaped name and every key field, including the description with its space,
  // come back unchanged from the text Build wrote.
  const ProfileFile back = *ParseProfileFileText(BuildProfileFileText(sample));
  EXPECT_EQ(back.name, sample.name);
  EXPECT_EQ(back.lightMode, 0);
  ASSERT_EQ(back.keys.size(), 1u);
  const KeyAssignment& k = back.keys[0];
  EXPECT_EQ(std::tie(k.key_code, k.macro_type, k.macro_value, k.macro_value2, k.macro_value3, k.macro_desc),
            std::make_tuple(2, 22, 7, 1, 3, std::u16string(u"Ctrl+ G")));
}

}  // namespace
