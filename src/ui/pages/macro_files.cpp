// Macro files: one macro exported to or imported from an XML file.
#include "assign/macro_file.h"
#include "database/profile_database.h"
#include "platform/clock.h"
#include "platform/product.h"
#include "ui/device_main_dlg.h"
#include "ui/file_dialogs.h"
#include "ui/lang_text.h"
#include "ui/message_box.h"
#include "uikit/uikit.h"

void DeviceMainDlg::ExportMacro() {
  const int macroId = SelectedMacroId();
  if (macroId <= 0) return;
  const std::string folder = ui::CurrentFileDialogs().ChooseFolder(GetSafeHwnd(), u"Macro");
  if (folder.empty()) return;
  MacroInfo macro;
  std::vector<MacroRecord> events;
  const StoreRead read = db().GetMacroWithRecords(macroId, macro, events);
  // The file carries the name as the list shows it.
  macro.name = macroList->GetItemText(macroList->GetCurSel());
  // The tick count keeps repeated exports of one macro apart.
  const std::string path = MacroExportPath(folder, macro.name, platform::GetTickCount());
  // A macro the store did not give would be written without its events.
  if (read == StoreRead::kUnreadable) {
    ReportUnwrittenFile(path, 27, true);
    return;
  }
  if (read == StoreRead::kNone) return;
  if (!WriteMacroFile(path, BuildMacroFileText(macro, events))) ReportUnwrittenFile(path, 27, false);
}

void DeviceMainDlg::ReportUnwrittenFile(const std::string& path, int title, bool storeUnread) {
  DebugTrace(2, "file not written: %s", path.c_str());
  // The store's words where it was the cause: the folder is not to blame.
  if (storeUnread) {
    ShowMessageBox(GetSafeHwnd(), StoreSilenceText(), GetLangText(title), kMessageBoxOk);
  } else {
    TellFile(path, title, 217);
  }
}

void DeviceMainDlg::TellFile(const std::string& path, int title, int text) {
  ShowMessageBox(GetSafeHwnd(), GetLangText(text) + u"\n" + ShownPath(path), GetLangText(title), kMessageBoxOk);
}

void DeviceMainDlg::ImportMacro() {
  const std::string path = ui::CurrentFileDialogs().OpenFile(GetSafeHwnd(), {}, u"Macros (*.xml)");
  if (path.empty()) return;
  std::optional<MacroFileContent> content = ReadMacroFile(path);
  if (!content) {
    DebugTrace(2, "not a macro file: %s", path.c_str());
    TellFile(path, 26, 223);
    return;
  }
  // The macro and its events as one: a refused store leaves no macro without events.
  StoreWrite wrote = StoreWrite::kStored;
  const int macroId = db().InsertMacroWithRecords(content->macro, std::move(content->events), &wrote);
  if (macroId <= 0) {
    ReportNotStored(wrote);
    return;
  }
  shownMacroNames[macroId] = content->macro.name;
  if (macroList) macroList->AddString(content->macro.name, macroId);
  if (content->leftOut > 0) TellFile(path, 26, 224);
}
