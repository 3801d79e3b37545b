/*
 * Tests ParseDeviceConfig, which reads a UTF-16 XML document into mouse rows, mode rows and
 * software texts, and LoadDeviceConfigFile, which does the same from a file path. It also tests
 * DatabaseModelName, which picks a mouse's model attribute as the database name for a device type.
 * The cases fix how numeric attributes are read and that mode fields never carry over between
 * modes. They also check that software texts are found only after the device section and in
 * forward order, and that broken input gives empty results. Names that would leave the data folder
 * are refused, and the shipped config file is loaded.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "device/device_config.h"

namespace {

// Puts an XML declaration and CRLF in front of the body, so the parser gets a whole document.
std::u16string Doc(std::u16string_view body) {
  return u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + std::u16string(body);
}

// Mouse A has two modes with differently spelled hex ids. Mouse B has no modes and a type with a
// leading blank and a trailing letter. Mouse N, of type 201, has one mode whose vid is not a
// number.
const char16_t* kTwoMice =
    u"<config><device>"
    u"<mouse name=\"A\" device_type=\"101\" device_attr=\"ModelA\">"
    u"<mode value=\"0\" desc=\"USB\" vid=\"0x248A\" pid=\"5B4F\" hid_interface=\"MI_01\"/>"
    u"<mode value=\"1\" vid=\"248a\" pid=\"0x5b50\"/>"
    u"</mouse>"
    u"<mouse name=\"B\" device_type=\" 101x\" device_attr=\"ModelB\"/>"
    u"<mouse name=\"N\" device_type=\"201\" device_attr=\"Nordic\"><mode value=\"2\" vid=\"zz\"/></mouse>"
    u"</device>"
    u"<software caption=\"c\" version=\"2.0.1\">"
    u"<website url=\"w\"/><store url=\"s\"/><upgrade url=\"u\"/><copyright info=\"(c)\"/>"
    u"</software></config>";

}  // namespace

TEST(DeviceConfig, ReadsMiceModesAndSoftwareTexts) {
  const DeviceConfig c = ParseDeviceConfig(Doc(kTwoMice));
  // One mouse row per mouse and one mode row per mode; each mode row carries its mouse's name,
  // type and attribute.
  ASSERT_EQ(c.mouseRows.size(), 3u);
  EXPECT_EQ(c.mouseRows[1].device_type, 101);  // _wtoi: blanks, then digits up to 'x'
  // Mouse rows leave value at 0 and desc empty; only mode elements fill them.
  EXPECT_EQ(c.mouseRows[0].value, 0);
  EXPECT_TRUE(c.mouseRows[0].desc.empty());

  ASSERT_EQ(c.modeRows.size(), 3u);
  const DeviceModeInfo& usb = c.modeRows[0];
  EXPECT_EQ(usb.name, u"A");
  EXPECT_EQ(usb.device_attr, u"ModelA");
  EXPECT_EQ(usb.vid, 0x248A);
  EXPECT_EQ(usb.pid, 0x5B4F);
  EXPECT_EQ(usb.hid_interface, u"MI_01");
  // The next mode reads every mode field afresh: nothing carries over.
  const DeviceModeInfo& rx = c.modeRows[1];
  EXPECT_EQ(rx.value, 1);
  EXPECT_EQ(rx.vid, 0x248A);  // "0x248A" and "248a" are the same number
  EXPECT_EQ(rx.pid, 0x5B50);
  EXPECT_TRUE(rx.desc.empty());
  EXPECT_TRUE(rx.hid_interface.empty());
  EXPECT_EQ(c.modeRows[2].vid, 0);  // does not parse: 0
  EXPECT_EQ(c.modeRows[2].device_type, 201);

  EXPECT_TRUE(c.softwareFound);
  EXPECT_EQ(c.softwareVersion, u"2.0.1");
  EXPECT_EQ(c.websiteUrl, u"w");
  EXPECT_EQ(c.storeUrl, u"s");
  EXPECT_EQ(c.upgradeUrl, u"u");
  EXPECT_EQ(c.copyrightInfo, u"(c)");

  // Two mice of type 101: the first names the database.
  EXPECT_EQ(DatabaseModelName(c.mouseRows, 101), u"ModelA");
  // An unknown type gives an empty name, the same result a refused name gives below.
  EXPECT_EQ(DatabaseModelName(c.mouseRows, 999), u"");
}

// A software element placed before the device section is not read.
TEST(DeviceConfig, SoftwareBeforeDeviceIsNotRead) {
  const DeviceConfig c = ParseDeviceConfig(Doc(
      u"<config><software version=\"9\"/><device><mouse device_type=\"101\"/></device></config>"));
  EXPECT_EQ(c.mouseRows.size(), 1u);
  EXPECT_FALSE(c.softwareFound);
  EXPECT_TRUE(c.softwareVersion.empty());
}

TEST(DeviceConfig, SoftwareTextsAreFoundOnlyForwardOfTheLastOneFound) {
  const DeviceConfig c = ParseDeviceConfig(Doc(
      u"<config><software>"
      u"<copyright info=\"early\"/><upgrade url=\"u\"/><website url=\"late-w\"/><copyright info=\"late\"/>"
      u"</software></config>"));
  ASSERT_TRUE(c.softwareFound);
  EXPECT_TRUE(c.softwareVersion.empty());  // no version attribute: an empty version
  EXPECT_EQ(c.websiteUrl, u"late-w");
  EXPECT_TRUE(c.storeUrl.empty());    // no store after website
  EXPECT_TRUE(c.upgradeUrl.empty());  // upgrade stands before website
  EXPECT_EQ(c.copyrightInfo, u"late");
}

// An empty string, an unclosed document, a root other than config, and plain text each give no
// mice and no software. A missing file does the same.
TEST(DeviceConfig, BrokenOrForeignDocumentsGiveNothing) {
  for (const char16_t* text : {u"", u"<config><device>", u"<settings><device><mouse/></device></settings>",
                               u"not xml at all"}) {
    const DeviceConfig c = ParseDeviceConfig(text);
    EXPECT_TRUE(c.mouseRows.empty()) << std::string(text, text + std::char_traits<char16_t>::length(text));
    EXPECT_FALSE(c.softwareFound);
  }
  EXPECT_TRUE(LoadDeviceConfigFile("/nonexistent/config.xml").mouseRows.empty());
}

// Names containing '/', '\\', '..' or a newline give an empty result, while dots and spaces
// elsewhere in a name are allowed.
TEST(DeviceConfig, ModelNamesThatLeaveTheDataFolderAreRefused) {
  std::vector<DeviceModeInfo> rows(1);
  rows[0].device_type = 101;
  for (const char16_t* bad : {u"../x", u"a/b", u"a\\b", u"..", u"x\ny"}) {
    rows[0].device_attr = bad;
    EXPECT_EQ(DatabaseModelName(rows, 101), u"");
  }
  rows[0].device_attr = u"TG M1.v2";
  EXPECT_EQ(DatabaseModelName(rows, 101), u"TG M1.v2");
}

// TGM_SOURCE_ROOT points to the source tree, so this reads the config file that ships with the
// code. Its first mouse must be type 101 with a usable model name, and it must list three modes.
TEST(DeviceConfig, ShippedFileListsTheModel) {
  const DeviceConfig c = LoadDeviceConfigFile(std::string(TGM_SOURCE_ROOT) + "/resources/config.xml");
  ASSERT_FALSE(c.mouseRows.empty());
  EXPECT_EQ(c.mouseRows[0].device_type, 101);
  EXPECT_FALSE(DatabaseModelName(c.mouseRows, 101).empty());
  EXPECT_EQ(c.modeRows.size(), 3u);
}
