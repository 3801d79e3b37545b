// Reading one value from an INI file: the reader's rules, the encodings and the cut.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ini_file.h"

namespace {

namespace fs = std::filesystem;

// A folder of this test's own, removed with it.
struct Folder {
  // Each test process gets its own directory under the gtest temp directory, named with its
  // process id, so parallel runs never share files; the destructor deletes the directory and
  // everything written into it.
  Folder() : path(fs::path(::testing::TempDir()) / ("ini_test_" + std::to_string(::getpid()))) { fs::create_directories(path); }
  ~Folder() { fs::remove_all(path); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    // Opened in binary mode so the bytes reach the file unchanged, with no newline translation;
    // the temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path / name, std::ios::binary) << bytes;
    return (path / name).string();
  }
  // Ends in a slash so that a file name can be appended to make the path of a file that was never
  // written.
  std::string Path() const { return path.string() + "/"; }
  fs::path path;
};

// Writes each UTF-16 unit low byte first, after an optional FF FE mark; u'A' (0x0041) becomes 41
// 00, and a surrogate pair is written as its two units.
std::string Utf16Le(std::u16string_view text, bool bom) {
  std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// Section names match without regard to case ("lan" for LAN), spaces around key and value are
// trimmed, the first occurrence wins, lines starting with ';' are skipped, one pair of quotes is
// removed, the value runs past later '=' signs, and a line without '=' is ignored.
TEST(IniFile, FindsKeysBySectionWithTheReaderRules) {
  const std::string ini =
      "; comment\r\n"
      "[Other]\r\n"
      "20=wrong section\r\n"
      "[lan]\r\n"
      "  20 =  OK  \r\n"
      "20=second occurrence\r\n"
      ";21=commented out\r\n"
      "22=\"quoted value\"\r\n"
      "23=\r\n"
      "24=a=b\n"
      "noequals\n"
      "[LAN2]\n"
      "25=other\n";
  EXPECT_EQ(platform::ReadIniStringFromBytes(u"LAN", u"20", ini), u"OK");
  EXPECT_EQ(platform::ReadIniStringFromBytes(u"LAN", u"21", ini), u"");
  EXPECT_EQ(platform::ReadIniStringFromBytes(u"LAN", u"22", ini), u"quoted value");
  EXPECT_EQ(platform::ReadIniStringFromBytes(u"LAN", u"23", ini), u"");
  EXPECT_EQ(platform::ReadIniStringFromBytes(u"LAN", u"24", ini), u"a=b");
  EXPECT_EQ(platform::ReadIniStringFromBytes(u"LAN", u"25", ini), u"");
  EXPECT_EQ(platform::ReadIniStringFromBytes(u"Missing", u"20", ini), u"");
  EXPECT_EQ(platform::ReadIniStringFromBytes(u"LAN", u"20", ""), u"");
  // The explicit length of 14 keeps the embedded NUL in the string; the value stops at it, giving
  // "ab".
  EXPECT_EQ(platform::ReadIniStringFromBytes(u"LAN", u"1", std::string("[LAN]\n1=ab\0cd\n", 14)), u"ab");
}

TEST(IniFile, ReadsUtf8WithAndWithoutBomAndUtf16WithBom) {
  const Folder folder;
  const std::u16string chinese = u"确定";
  const std::string utf8 = "[LAN]\r\n20=\xE7\xA1\xAE\xE5\xAE\x9A\r\n";
  EXPECT_EQ(platform::ReadIniString(u"LAN", u"20", folder.Write("plain.lan", utf8)), chinese);
  EXPECT_EQ(platform::ReadIniString(u"LAN", u"20", folder.Write("bom.lan", "\xEF\xBB\xBF" + utf8)), chinese);
  EXPECT_EQ(platform::ReadIniString(u"LAN", u"20", folder.Write("wide.lan", Utf16Le(u"[LAN]\r\n20=确定\r\n", true))), chinese);
  // Broken UTF-8 gives replacement characters, not a failure.
  EXPECT_EQ(platform::ReadIniString(u"LAN", u"20", folder.Write("bad.lan", "[LAN]\n20=a\xFF" "b\n")), u"a\uFFFDb");
  // A file that does not exist reads as an empty value, the same as a missing key.
  EXPECT_EQ(platform::ReadIniString(u"LAN", u"20", folder.Path() + "missing.lan"), u"");
}

TEST(IniFile, CutsLongValuesAt259UnitsWithoutSplittingAPair) {
  const std::string ascii = "[LAN]\n1=" + std::string(300, 'x') + "\n";
  EXPECT_EQ(platform::ReadIniStringFromBytes(u"LAN", u"1", ascii), std::u16string(259, u'x'));
  const std::string exact = "[LAN]\n1=" + std::string(259, 'y') + "\n";
  EXPECT_EQ(platform::ReadIniStringFromBytes(u"LAN", u"1", exact).size(), 259u);
  // 258 units, then a character outside the BMP across the limit.
  const std::string pair = "[LAN]\n1=" + std::string(258, 'z') + "\xF0\x9F\x98\x80" + "\n";
  const std::u16string value = platform::ReadIniStringFromBytes(u"LAN", u"1", pair);
  EXPECT_EQ(value, std::u16string(258, u'z'));
}

}  // namespace
