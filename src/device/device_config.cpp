/*
 * Turns config.xml text into a DeviceConfig and picks a model's database name from it.
 * ParseDeviceConfig walks one document cursor: into <config>, through <device>'s <mouse> elements
 * and each mouse's <mode> children, then back out to <software> and its four optional children.
 * Each mode row starts as a copy of its mouse row, so it carries that mouse's name, type and
 * attribute. LoadDeviceConfigFile only reads the file and hands the text on. DatabaseModelName
 * vets the chosen attribute with IsSafeModelName before it can become part of a file name.
 */
#include "device/device_config.h"

#include "platform/product.h"
#include "platform/text.h"
#include "xml/xml_document.h"

namespace {

void ReadMouse(XmlDocument& doc, DeviceModeInfo& row) {
  row.name = doc.GetAttribute(u"name");
  row.device_type = platform::ParseDecimal(doc.GetAttribute(u"device_type"));
  row.device_attr = doc.GetAttribute(u"device_attr");
}

void ReadMode(XmlDocument& doc, DeviceModeInfo& row) {
  row.value = platform::ParseDecimal(doc.GetAttribute(u"value"));
  row.desc = doc.GetAttribute(u"desc");
  // vid and pid are read as hexadecimal, while device_type and value are read as decimal.
  row.vid = static_cast<int>(platform::ParseHex(doc.GetAttribute(u"vid")));
  row.pid = static_cast<int>(platform::ParseHex(doc.GetAttribute(u"pid")));
  row.hid_interface = doc.GetAttribute(u"hid_interface");
}

}  // namespace

DeviceConfig ParseDeviceConfig(std::u16string_view text) {
  DeviceConfig config;
  XmlDocument doc;
  if (!doc.SetDocument(text) || !doc.FindElement(u"config")) return config;
  // Every EnterElement below is paired with a LeaveElement, so each FindElement searches among
  // siblings at the intended level.
  doc.EnterElement();
  if (doc.FindElement(u"device")) {
    doc.EnterElement();
    // Each pass finds the next <mouse> sibling; its row is pushed before its modes are read, which
    // is why mouseRows keep the mode fields at their defaults.
    while (doc.FindElement(u"mouse")) {
      DeviceModeInfo mouse;
      ReadMouse(doc, mouse);
      config.mouseRows.push_back(mouse);
      doc.EnterElement();
      while (doc.FindElement(u"mode")) {
        DeviceModeInfo row = mouse;  // every mode field read afresh below
        ReadMode(doc, row);
        config.modeRows.push_back(row);
      }
      // Returns from the mode level to the mouse level, so the next FindElement looks at the
      // siblings that follow this mouse.
      doc.LeaveElement();
    }
    doc.LeaveElement();
  }
  // Searched at the <config> level after <device>; without <software>, softwareFound stays false
  // and every text stays empty.
  if (!doc.FindElement(u"software")) return config;
  config.softwareFound = true;
  config.softwareVersion = doc.GetAttribute(u"version");
  doc.EnterElement();
  // Each text is looked for forward from the last one found.
  if (doc.FindElement(u"website")) config.websiteUrl = doc.GetAttribute(u"url");
  if (doc.FindElement(u"store")) config.storeUrl = doc.GetAttribute(u"url");
  if (doc.FindElement(u"upgrade")) config.upgradeUrl = doc.GetAttribute(u"url");
  if (doc.FindElement(u"copyright")) config.copyrightInfo = doc.GetAttribute(u"info");
  return config;
}

DeviceConfig LoadDeviceConfigFile(const std::string& path) {
  std::u16string text;
  std::u16string log;
  uint32_t flags = 0;
  // Any read failure is traced and gives the default, empty configuration.
  if (!XmlDocument::ReadTextFile(text, log, path, &flags)) {
    DebugTrace(2, "config.xml could not be read: %s", path.c_str());
    return {};
  }
  return ParseDeviceConfig(text);
}

// Rejects any "..", any slash or backslash, and any unit below 0x20; for example u"M711" passes,
// while u"a/b" and u"x..y" fail; an empty text passes.
bool IsSafeModelName(std::u16string_view attr) {
  if (attr.find(u"..") != std::u16string_view::npos) return false;
  for (char16_t c : attr) {
    if (c == u'/' || c == u'\\' || c < 0x20) return false;
  }
  return true;
}

std::u16string DatabaseModelName(const std::vector<DeviceModeInfo>& mouseRows, int type,
                                 std::u16string_view whenNone) {
  // Only the first row of the type decides: a refused first row gives empty even if a later row of
  // the same type would pass, and `whenNone` is used only when no row has the type.
  for (const auto& row : mouseRows) {
    if (row.device_type != type) continue;
    if (!IsSafeModelName(row.device_attr)) {
      DebugTrace(2, "device_attr refused as a database name: %s",
                 platform::Utf16ToUtf8(row.device_attr).c_str());
      return {};
    }
    return row.device_attr;
  }
  return std::u16string(whenNone);
}
