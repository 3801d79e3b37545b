// The macro page against the store: the list and its options, the event
// editor, and macro files.
#include <QListWidget>
#include <sqlite3.h>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>

#include "assign/key_action.h"
#include "fake_file_dialogs.h"
#include "macro_test_support.h"

namespace mainwintest {
namespace {

// UTF-8 lets stored descriptions be joined and compared as std::string.
std::string U8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

class MacroPageTest : public MacroTest {
 protected:
  // Sends a choice from the insert-event menu as the page would receive it; in these tests 101
  // adds a key pair, 102 a left-button pair, 103 a delay, 106 a move left and 110 a move by x and
  // y.
  void Insert(int item) { W().SendMessage(UM_INSERT_EVENT_MENU, 0, item); }
  static void Leave(MEdit* edit, std::u16string_view text) {
    edit->SetTitle(text);
    // The page commits an edit's text only when focus leaves it, so setting the title alone stores
    // nothing.
    edit->UserEvent(kEventKillFocus);
  }
  void ClickRadio(CRadioButton* radio) {
    // The check is set first because the click handler reads which radio is checked.
    radio->SetCheck(1);
    W().OnMessage(radio->GetID(), kEventClick, 0, 0);
  }
  MacroInfo Macro(int id) {
    MacroInfo m;
    // A missing macro fails the test but still returns an empty MacroInfo.
    EXPECT_TRUE(db_.GetMacro(id, m));
    return m;
  }
  int MacroCount() {
    std::vector<MacroInfo> all;
    // LoadMacros' return value is taken as the number of stored macros.
    return db_.LoadMacros(all);
  }
};

TEST_F(MacroPageTest, NewDuplicateRenameAndDeleteKeepListAndStoreInStep) {
  ModalDriver modal;
  W().LoadMacroList();
  W().NewMacro();
  ASSERT_EQ(W().macroList->GetItemCount(), 1);
  EXPECT_EQ(W().macroList->GetItemText(0), u"Custom 1");
  EXPECT_EQ(W().macroList->GetCurSel(), 0);
  const int first = W().SelectedMacroId();
  MacroInfo made = Macro(first);
  // A new macro starts named "Custom 1" with play type 0, one play, delay type 1 and delay time 0.
  EXPECT_EQ(std::tie(made.name, made.play_type, made.play_times, made.delay_type, made.delay_time),
            std::make_tuple(std::u16string(u"Custom 1"), 0, 1, 1, 0));
  // Events and non-default options are given so the duplicate has something to copy.
  Insert(101);
  ClickRadio(W().delayModeRadios[2]);
  Leave(W().fixedDelayEdit, u"50");
  Leave(W().playCountEdit, u"3");

  // Duplicate copies options and events; the selection stays.
  W().SendMessage(UM_MACRO_LIST_MENU, 0, 101);
  ASSERT_EQ(W().macroList->GetItemCount(), 2);
  // A duplicate takes its source's name plus " Copy" and is appended at the end.
  EXPECT_EQ(W().macroList->GetItemText(1), u"Custom 1 Copy");
  EXPECT_EQ(W().macroList->GetCurSel(), 0);
  const int copy = W().macroList->GetItemData(1);
  const MacroInfo copied = Macro(copy);
  EXPECT_EQ(std::tie(copied.play_type, copied.play_times, copied.delay_type, copied.delay_time),
            std::make_tuple(0, 3, 2, 50));
  // Events are copied in order with the same texts, types and values.
  EXPECT_EQ(Stored(copy), Stored(first));

  // Renaming to nothing keeps the name; a rename reaches the current
  // profile's assignments of that macro only.
  auto assign = [&](int profile, int button, int macro) {
    KeyAssignment a;
    a.profile = profile;
    a.key_code = button;
    a.macro_type = kActionMacro;
    a.macro_value = macro;
    a.macro_desc = u"old";
    ASSERT_GT(db_.SaveKeyAssignment(a), 0);
  };
  // Two assignments of the copy in different profiles and one of the first macro, all with
  // description "old".
  assign(1, 3, copy);
  assign(2, 3, copy);
  assign(1, 4, first);
  auto desc = [&](int profile, int button) {
    KeyAssignment a;
    db_.GetKeyAssignment(profile, 0, button, a);
    return U8(a.macro_desc);
  };
  // An empty name on focus loss is refused and the old name put back in the list.
  W().macroList->ModifyItemString(1, u"");
  W().macroList->UserEvent(kEventKillFocus, 1);
  EXPECT_EQ(W().macroList->GetItemText(1), u"Custom 1 Copy");
  W().macroList->ModifyItemString(1, u"Jump");
  W().macroList->UserEvent(kEventKillFocus, 1);
  EXPECT_EQ(Macro(copy).name, u"Jump");
  // Only profile 1's assignment of the renamed macro changes; profile 2's and the first macro's
  // keep "old".
  EXPECT_EQ(desc(1, 3) + " " + desc(2, 3) + " " + desc(1, 4), "Jump old old");

  // After a delete the macro now selected is shown, and the next edit adds
  // to its events instead of replacing them.
  SelectMacro(1);
  // 102 deletes the selected macro, here the copy in row 1, and the selection falls back to row 0.
  W().SendMessage(UM_MACRO_LIST_MENU, 0, 102);
  ASSERT_EQ(W().macroList->GetItemCount(), 1);
  EXPECT_EQ(W().macroList->GetCurSel(), 0);
  EXPECT_EQ(Listed(), Stored(first));
  Insert(103);
  // The macro held two events, so an added delay makes three; replacing them would leave one.
  EXPECT_EQ(Stored(first).size(), 3u);

  // At 32 macros New and Duplicate refuse with the limit message.
  while (W().macroList->GetItemCount() < 32) W().NewMacro();
  EXPECT_EQ(W().macroList->GetItemText(31), u"Custom 32");
  W().NewMacro();
  W().DuplicateMacro();
  EXPECT_EQ(MacroCount(), 32);
  // New and Duplicate each showed one box and stored nothing, so the count stays 32.
  EXPECT_EQ(modal.boxes, (std::vector<Box>{LangBox(415, 353, 0), LangBox(415, 31, 0)}));

  // Deleting the first item leaves no selection and no events shown.
  SelectMacro(0);
  // Deleting row 0 leaves no selection rather than moving it to the new first row.
  W().DeleteMacro();
  EXPECT_EQ(W().macroList->GetCurSel(), -1);
  EXPECT_EQ(W().eventList->GetItemCount(), 0);
  EXPECT_EQ(MacroCount(), 31);
}

TEST_F(MacroPageTest, ARenameTakesNoMoreThan255Units) {
  const int id = StoreMacro(u"m");
  W().LoadMacroList();
  // One character stored as a surrogate pair, two UTF-16 units.
  const std::u16string pair = u"\U0001F600";
  const struct {
    const char* name;
    std::u16string typed, kept;
  } rows[] = {
      {"255 units whole", std::u16string(255, u'a'), std::u16string(255, u'a')},
      {"256 cut to 255", std::u16string(256, u'b'), std::u16string(255, u'b')},
      {"a pair across the limit is not split", std::u16string(254, u'c') + pair, std::u16string(254, u'c')},
      {"a pair within it stays", std::u16string(253, u'd') + pair + u"e", std::u16string(253, u'd') + pair},
      {"10,000,000 units", std::u16string(10'000'000, u'f'), std::u16string(255, u'f')},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The name is cut to 255 units on focus loss, and a pair whose second unit would be the 256th
    // is dropped whole; with 253 'd', the pair and 'e', the pair ends at unit 255, so only 'e'
    // goes.
    W().macroList->ModifyItemString(0, row.typed);
    W().macroList->UserEvent(kEventKillFocus, 0);
    EXPECT_EQ(Macro(id).name, row.kept);
    // The list shows the same cut name the store holds.
    EXPECT_EQ(W().macroList->GetItemText(0), row.kept);
  }
}

TEST_F(MacroPageTest, OptionsAreClampedStoredAndShown) {
  StoreMacro(u"m");
  W().LoadMacroList();
  const int id = W().SelectedMacroId();
  struct Row {
    const char* step;
    std::function<void()> act;
    std::u16string delayText, countText;
    int delayType, delayTime, playType, playTimes;
  };
  const Row rows[] = {
      {"fixed delay", [&] { ClickRadio(W().delayModeRadios[2]); }, u"10", u"1", 2, 10, 0, 1},
      {"5 ms", [&] { Leave(W().fixedDelayEdit, u"5"); }, u"10", u"1", 2, 10, 0, 1},
      {"20000 ms", [&] { Leave(W().fixedDelayEdit, u"20000"); }, u"15000", u"1", 2, 15000, 0, 1},
      {"empty count", [&] { Leave(W().playCountEdit, u""); }, u"15000", u"1", 2, 15000, 0, 1},
      {"count 300", [&] { Leave(W().playCountEdit, u"300"); }, u"15000", u"255", 2, 15000, 0, 255},
      {"play mode 1", [&] { ClickRadio(W().playModeRadios[0]); }, u"15000", u"255", 2, 15000, 1, 1},
      {"measured", [&] { ClickRadio(W().delayModeRadios[1]); }, u"15000", u"255", 1, 0, 1, 1},
  };
  // Rows run in order on one macro, each starting from what the previous left: a delay under the
  // minimum is not taken (5 leaves 10), one over it is cut (20000 to 15000), a count of 300
  // becomes 255, and an empty count keeps 1.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    row.act();
    EXPECT_EQ(W().fixedDelayEdit->GetEditText(), row.delayText);
    EXPECT_EQ(W().playCountEdit->GetEditText(), row.countText);
    // Play mode 1 stores one play and the measured delay stores time 0, while the edits, now
    // disabled, still show the last values 255 and 15000.
    const MacroInfo m = Macro(id);
    EXPECT_EQ(std::tie(m.delay_type, m.delay_time, m.play_type, m.play_times),
              std::tie(row.delayType, row.delayTime, row.playType, row.playTimes));
  }
  EXPECT_EQ(W().fixedDelayEdit->GetTooltip(), u"15000");
  EXPECT_FALSE(W().fixedDelayEdit->IsEnabled());
  EXPECT_FALSE(W().playCountEdit->IsEnabled());

  // Options written straight to the store, past the page, must be shown by ShowMacro.
  MacroInfo stored = Macro(id);
  stored.play_type = 0;
  stored.play_times = 5;
  db_.UpdateMacro(id, stored);
  W().ShowMacro(id);
  EXPECT_TRUE(W().delayModeRadios[1]->GetCheck());
  EXPECT_FALSE(W().fixedDelayEdit->IsEnabled());
  // Play type 0 checks the third play radio and enables the count edit, which shows the stored 5.
  EXPECT_TRUE(W().playModeRadios[2]->GetCheck());
  EXPECT_TRUE(W().playCountEdit->IsEnabled());
  EXPECT_EQ(W().playCountEdit->GetEditText(), u"5");
}

TEST_F(MacroPageTest, InsertMoveAndDeleteKeepListAndRowsInStep) {
  const int id = StoreMacro(u"m");
  W().LoadMacroList();
  // Each string is one event as Listed and Stored give it: text, type and value joined by '|'.
  const std::string keyDown = "↓  A|2|65", keyUp = "↑  A|3|65", delay = " -   10 ms|1|10", lbDown = "↓  LB|4|1",
                    lbUp = "↑  LB|5|1", xy = "→  1, ↓  1|12|257", left = "←  1|10|1";
  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> list;
  };
  // Steps run in order on one macro; moving one event of a pair moves only that event, while
  // deleting either deletes both.
  const Step steps[] = {
      {"key pair appended", [&] { Insert(101); }, {keyDown, keyUp}},
      {"delay takes the selected place", [&] { SelectEvent(0), Insert(103); }, {delay, keyDown, keyUp}},
      {"pair goes below the selection", [&] { SelectEvent(2), Insert(102); }, {delay, keyDown, keyUp, lbDown, lbUp}},
      {"move by x and y", [&] { SelectEvent(0), Insert(110); }, {xy, delay, keyDown, keyUp, lbDown, lbUp}},
      {"unknown item saves only", [&] { Insert(999); }, {xy, delay, keyDown, keyUp, lbDown, lbUp}},
      {"first up: nothing", [&] { SelectEvent(0), W().OnEventUpButton(); }, {xy, delay, keyDown, keyUp, lbDown, lbUp}},
      {"last down: nothing", [&] { SelectEvent(5), W().OnEventDownButton(); }, {xy, delay, keyDown, keyUp, lbDown, lbUp}},
      {"down", [&] { SelectEvent(0), W().OnEventDownButton(); }, {delay, xy, keyDown, keyUp, lbDown, lbUp}},
      {"to the bottom", [&] { SelectEvent(0), W().SendMessage(UM_EVENT_LIST_MENU, 0, 103); },
       {xy, keyDown, keyUp, lbDown, lbUp, delay}},
      {"to the top", [&] { SelectEvent(4), W().SendMessage(UM_EVENT_LIST_MENU, 0, 100); },
       {lbUp, xy, keyDown, keyUp, lbDown, delay}},
      {"up", [&] { SelectEvent(3), W().SendMessage(UM_EVENT_LIST_MENU, 0, 101); },
       {lbUp, xy, keyUp, keyDown, lbDown, delay}},
      {"deleting one of a pair takes both", [&] { SelectEvent(0), W().DeleteMacroEvent(); },
       {xy, keyUp, keyDown, delay}},
      {"a single event alone", [&] { SelectEvent(0), W().DeleteMacroEvent(); }, {keyUp, keyDown, delay}},
      {"move left, no selection", [&] { W().eventList->SetCurSel(-1), Insert(106); }, {keyUp, keyDown, delay, left}},
      {"clear", [&] { W().SendMessage(UM_EVENT_LIST_MENU, 0, 104); }, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    // List and store must agree after every step, so no step may update only one side.
    EXPECT_EQ(Listed(), step.list);
    EXPECT_EQ(Stored(id), step.list);
  }
}

TEST_F(MacroPageTest, NewStampsAreUniqueAndPairsShareOne) {
  // Stamps stored before the clock restarted lie ahead of it.
  StoreMacro(u"m", {Event(kEventDelay, 5, u" -   5 ms", 500000)});
  W().LoadMacroList();
  Insert(103);  // the clock stands still: both inserts fall in one tick
  Insert(101);
  std::vector<std::uint32_t> stamps;
  for (const RecordItem& item : W().eventList->GetRecordItems()) stamps.push_back(item.stamp);
  // Each new stamp is one above the largest seen even while the clock stands still, so the delay
  // gets 500001 and both events of the key pair share 500002.
  EXPECT_EQ(stamps, (std::vector<std::uint32_t>{500000, 500001, 500002, 500002}));
}

TEST_F(MacroPageTest, EditorChangesOnlyEventsOfItsKindWithinTheirRanges) {
  // Six events of different kinds, so a step that changed more than the selected event would show
  // in the store.
  const int id = StoreMacro(u"m", {Event(kEventDelay, 100, u" -   100 ms", 1), Event(kEventButtonDown, 1, u"↓  LB", 2),
                                   Event(kEventButtonUp, 1, u"↑  LB", 2), Event(kEventMoveXY, 257, u"→  1, ↓  1", 3),
                                   Event(kEventKeyDown, 65, u"↓  A", 4), Event(kEventMoveUp, 1, u"↑  1", 5)});
  W().LoadMacroList();
  // Reads the store afresh on each call, so every step sees what its action wrote.
  auto stored = [&](size_t i) { return Stored(id).at(i); };
  struct Step {
    const char* name;
    std::function<void()> act;
    size_t event;
    std::string after;
  };
  // The x-and-y values are y times 256 plus x, with 128 added to x for left and 32768 for up: 511
  // is 256 + 127 + 128, 399 is 256 + 15 + 128, 3983 is 15 × 256 + 143 and 36751 is 3983 + 32768; a
  // direction click cuts x to 127 while focus loss in the edit cuts it to 15.
  const Step steps[] = {
      {"delay 0 is 1 ms", [&] { SelectEvent(0), Leave(W().eventKeyEdit, u"0"); }, 0, " -   1 ms|1|1"},
      {"delay 20000 is 15000 ms", [&] { Leave(W().eventKeyEdit, u"20000"); }, 0, " -   15000 ms|1|15000"},
      {"a direction click on a delay changes nothing", [&] { ClickRadio(W().moveLeftRadio); }, 0,
       " -   15000 ms|1|15000"},
      {"wheel up from the picker", [&] { SelectEvent(1), W().eventButtonCombo->UserChose(5); }, 1,
       "↑  Scroll Up|4|1"},
      {"its pair", [] {}, 2, "↑  Scroll Up|5|2"},
      {"x 200 by a direction click is 127",
       [&] { SelectEvent(3), W().moveXEdit->SetTitle(u"200"), ClickRadio(W().moveLeftRadio); }, 3,
       "←  127,↓  1|12|511"},
      {"x 200 left in the edit is 15",
       [&] { W().moveXEdit->SetTitle(u"200"), W().moveXEdit->UserEvent(kEventKillFocus); }, 3, "←  15,↓  1|12|399"},
      {"y 99 is 15", [&] { Leave(W().moveYEdit, u"99"); }, 3, "←  15,↓  15|12|3983"},
      {"up", [&] { ClickRadio(W().moveUpRadio); }, 3, "←  15,↑  15|12|36751"},
      {"leaving the key field without a key", [&] {
         // Focus gained and lost with no key pressed leaves the key event as it was.
         SelectEvent(4);
         W().eventKeyEdit->UserEvent(kEventSetFocus);
         W().eventKeyEdit->UserEvent(kEventKillFocus);
       }, 4, "↓  A|2|65"},
      {"a move's distance", [&] { SelectEvent(5), Leave(W().eventKeyEdit, u"300"); }, 5, "↑  127|8|127"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(stored(step.event), step.after);
  }
  // The y edit still shows 15 from the move event, and the 300 typed as the move-up distance shows
  // as 127.
  EXPECT_EQ(W().moveYEdit->GetEditText(), u"15");
  EXPECT_EQ(W().eventKeyEdit->GetEditText(), u"127");
}

TEST_F(MacroPageTest, AKeyboardMoveInTheListShowsTheMacroItSelects) {
  StoreMacro(u"a", {Event(kEventDelay, 10, u" -   10 ms")});
  const int second = StoreMacro(u"b");
  W().LoadMacroList();
  // The list needs focus for the key press to reach it.
  W().macroList->List()->setFocus();
  QTest::keyClick(W().macroList->List(), Qt::Key_Down);
  EXPECT_EQ(W().SelectedMacroId(), second);
  // The event list must be emptied for the newly selected macro, which has no events.
  EXPECT_EQ(W().eventList->GetItemCount(), 0) << "the first macro's events are not shown for the second";
}

TEST_F(MacroPageTest, InsertingStopsAt200Events) {
  ModalDriver modal;
  // 199 events leave room for one more event, not for a pair.
  std::vector<MacroRecord> events(199, Event(kEventDelay, 10, u" -   10 ms", 1));
  const int id = StoreMacro(u"m", events);
  W().LoadMacroList();
  Insert(101);  // a pair would make 201
  Insert(103);
  W().ShowInsertEventMenu();
  EXPECT_EQ(Stored(id).size(), 200u);
  // One box from the refused pair and one from opening the menu at 200 events; the delay in
  // between was stored without a box.
  EXPECT_EQ(modal.boxes, (std::vector<Box>{LangBox(386, 368, 0), LangBox(386, 368, 0)}));
}

class MacroFileTest : public MacroPageTest {
 protected:
  void SetUp() override {
    MacroPageTest::SetUp();
    // Exports go to a fresh "out" folder under home_, so the number of files written there can be
    // counted.
    dialogs_.folder = (home_ / "out").string();
    fs::create_directories(dialogs_.folder);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (home_ / name).string();
    // Binary mode writes the bytes as given, with no line-end translation.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  FakeFileDialogs dialogs_;
};

TEST_F(MacroFileTest, ExportWritesTheFileAndImportGivesTheMacroBack) {
  // The stamp -7 checks that a negative stamp survives writing and reading the file.
  const int id = StoreMacro(u"Macro 1", {Event(kEventKeyDown, 65, u"↓  A", -7), Event(kEventDelay, 300, u" -   300 ms", 2),
                                         Event(kEventKeyUp, 65, u"↑  A", 3)});
  MacroInfo options = Macro(id);
  options.delay_type = 2;
  options.delay_time = 40;
  options.play_type = 0;
  options.play_times = 9;
  // Options other than a new macro's defaults, so both the file and the import have values to
  // prove.
  db_.UpdateMacro(id, options);
  W().LoadMacroList();
  ModalDriver modal;
  W().ExportMacro();
  EXPECT_EQ(dialogs_.lastTitle, u"Macro");
  // The file is named after the macro, then '-' and the clock's tick.
  const std::string path = dialogs_.folder + "/Macro 1-100000.xml";
  // Lines end in CRLF; each item carries its position as index and its stamp as timestamp.
  EXPECT_EQ(ReadAll(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<macro>\r\n"
            "<macroinfo macro_name=\"Macro 1\" macro_type=\"0\" play_times=\"9\" delay_type=\"2\" delay_time=\"40\"/>\r\n"
            "<macroitems>\r\n"
            "<item desc=\"↓  A\" index=\"0\" type=\"2\" value=\"65\" timestamp=\"-7\"/>\r\n"
            "<item desc=\" -   300 ms\" index=\"1\" type=\"1\" value=\"300\" timestamp=\"2\"/>\r\n"
            "<item desc=\"↑  A\" index=\"2\" type=\"3\" value=\"65\" timestamp=\"3\"/>\r\n"
            "</macroitems>\r\n</macro>\r\n");
  // xmllint is used only where installed; otherwise this check is skipped.
  if (std::system("xmllint --version >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
  }
  // Exactly one file, so nothing temporary or partial is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dialogs_.folder), fs::directory_iterator()), 1);

  dialogs_.openPath = path;
  W().ImportMacro();
  EXPECT_EQ(dialogs_.lastFilter, u"Macros (*.xml)");
  ASSERT_EQ(W().macroList->GetItemCount(), 2);
  EXPECT_EQ(W().macroList->GetCurSel(), 0);  // the import is not selected
  // The import is appended, so it is the list's last row.
  const int imported = W().macroList->GetItemData(1);
  EXPECT_NE(imported, id);
  const MacroInfo back = Macro(imported);
  EXPECT_EQ(std::tie(back.name, back.play_type, back.play_times, back.delay_type, back.delay_time),
            std::tie(options.name, options.play_type, options.play_times, options.delay_type, options.delay_time));
  EXPECT_EQ(Stored(imported), Stored(id));
  std::vector<MacroRecord> rows;
  db_.LoadMacroRecords(imported, rows);
  EXPECT_EQ(rows.front().delay_time, -7);

  // The name cannot lead out of the folder; the tick is unsigned.
  W().macroList->ModifyItemString(0, u"../a\\b:c*d?\"e<f>g|h\x01");
  // 0xFFFFFFF0 is 4294967280 unsigned; the '-' in the expected name is the separator, not a sign.
  clock_->Set(0xFFFFFFF0u);
  W().ExportMacro();
  EXPECT_TRUE(fs::exists(dialogs_.folder + "/.._a_b_c_d__e_f_g_h_-4294967280.xml"));
  EXPECT_TRUE(modal.boxes.empty()) << "a written file is not told";

  // A folder that takes no file: one box names the file.
  dialogs_.folder = "/proc";
  // /proc takes no new file, so the write fails.
  W().ExportMacro();
  ASSERT_EQ(modal.boxes.size(), 1u);
  EXPECT_EQ(modal.boxes[0].title, GetLangText(27));
  std::u16string text = modal.boxes[0].text;
  std::erase(text, u'\u200B');  // where the path may break
  EXPECT_EQ(text, GetLangText(217) + u"\n/proc/.._a_b_c_d__e_f_g_h_-4294967280.xml");

  // A store another program holds gives no macro without its events; the box names the store.
  dialogs_.folder = (home_ / "held").string();
  fs::create_directory(dialogs_.folder);
  sqlite3* other = nullptr;
  // A second connection takes an exclusive lock, so the page can read neither the macro nor its
  // events.
  ASSERT_EQ(sqlite3_open(db_.Path().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  W().ExportMacro();
  // Closing the other connection rolls back its open transaction and frees the store for later
  // steps.
  sqlite3_close(other);
  ASSERT_EQ(modal.boxes.size(), 2u);
  EXPECT_EQ(modal.boxes[1].text, GetLangText(216));
  // Nothing is written when the events cannot be read.
  EXPECT_TRUE(fs::is_empty(dialogs_.folder));
}

TEST_F(MacroFileTest, ImportStoresWhatTheFileHoldsOrNothingAndTellsWhatItDidNotTake) {
  StoreMacro(u"m");
  W().LoadMacroList();
  ModalDriver modal;
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<macro><macroinfo macro_name=\"In\"/><macroitems>";
  const std::string tail = "</macroitems></macro>";
  // `count` delay items.
  auto items = [&](int count) {
    std::string text = head;
    // Indexes run from 0 to count - 1, so only the count decides whether the file is taken.
    for (int i = 0; i < count; ++i) text += "<item type=\"1\" value=\"10\" index=\"" + std::to_string(i) + "\"/>";
    return text + tail;
  };
  // An ordinary event, then `attributes`.
  auto bad = [&](const std::string& attributes) { return head + "<item type=\"2\" value=\"65\"/><item " + attributes + "/>" + tail; };
  // A macro of one key event, with the name and the event's text given.
  auto named = [&](const std::string& name, const std::string& desc) {
    return "<macro><macroinfo macro_name=\"" + name + "\"/><macroitems><item desc=\"" + desc +
           "\" type=\"2\" value=\"65\"/>" + tail;
  };
  // 255 units, the last character a surrogate pair.
  const std::string text255 = std::string(253, 'n') + "\xF0\x9F\x98\x80";
  // Fixed seed, so the noise bytes are the same on every run.
  std::mt19937 random(4);
  std::string noise(4096, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());
  // What a stored macro adds to `everything`: its name and options, then its
  // events as "text|type|value|index|stamp".
  std::string twoHundred = "In 0 1 1 0\n";
  for (int i = 0; i < 200; ++i) twoHundred += "|1|10|" + std::to_string(i) + "|0\n";
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: the file is gone
    int box;                           // 0 none; else the text of the one box
    std::string added;                 // empty: the store unchanged
  };
  // Box 223 means the store is unchanged even when earlier items in the file were valid; box 224
  // means the macro was stored with default options. Items are stored in index order, and "066" is
  // read as 66.
  const Case cases[] = {
      {"truncated", head + "<item type=\"2\" val", 223, ""},
      {"empty", "", 223, ""},
      {"random bytes", noise, 223, ""},
      {"no macro root", "<?xml version=\"1.0\"?>\r\n<profile/>", 223, ""},
      {"gone", std::nullopt, 223, ""},
      {"larger than a document may be (16 MiB)", head + std::string(17 << 20, ' ') + tail, 223, ""},
      {"declared UTF-16, written in bytes",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<macro><macroinfo macro_name=\"In\"/></macro>", 223, ""},
      {"items in index order",
       head + "<item desc=\"five\" index=\"5\" type=\"1\" value=\"5\"/>"
              "<item desc=\"three\" index=\"3\" type=\"2\" value=\"066\"/>"
              "<item desc=\"nine\" index=\"9\" type=\"1\" value=\"7\"/>" + tail,
       0, "In 0 1 1 0\nthree|2|66|3|0\nfive|1|5|5|0\nnine|1|7|9|0\n"},
      {"each kind at its largest value",
       head + "<item index=\"1\" type=\"1\" value=\"15000\"/><item index=\"2\" type=\"2\" value=\"255\"/>"
              "<item index=\"3\" type=\"5\" value=\"16\"/><item index=\"4\" type=\"7\" value=\"-3\"/>"
              "<item index=\"5\" type=\"11\" value=\"255\"/><item index=\"9\" type=\"12\" value=\"65535\"/>" + tail,
       0, "In 0 1 1 0\n|1|15000|1|0\n|2|255|2|0\n|5|16|3|0\n|7|-3|4|0\n|11|255|5|0\n|12|65535|9|0\n"},
      {"button-down 99999: refused whole", bad("type=\"4\" value=\"99999\""), 223, ""},
      {"two buttons in one event: refused whole", bad("type=\"4\" value=\"3\""), 223, ""},
      {"key-down -7: refused whole", bad("type=\"2\" value=\"-7\""), 223, ""},
      {"key-up 256: refused whole", bad("type=\"3\" value=\"256\""), 223, ""},
      {"event type 99: refused whole", bad("type=\"99\" value=\"1\""), 223, ""},
      {"no event type: refused whole", bad("value=\"1\""), 223, ""},
      {"delay -1: refused whole", bad("type=\"1\" value=\"-1\""), 223, ""},
      {"delay 15001: refused whole", bad("type=\"1\" value=\"15001\""), 223, ""},
      {"delay 99999999: refused whole", bad("type=\"1\" value=\"99999999\""), 223, ""},
      {"delay 4000000000: refused whole", bad("type=\"1\" value=\"4000000000\""), 223, ""},
      {"move left -1: refused whole", bad("type=\"10\" value=\"-1\""), 223, ""},
      {"move by x and y beyond 16 bits: refused whole", bad("type=\"12\" value=\"65536\""), 223, ""},
      {"key-down 'abc': refused whole", bad("type=\"2\" value=\"abc\""), 223, ""},
      {"key-down '65x': refused whole", bad("type=\"2\" value=\"65x\""), 223, ""},
      {"key-down '+65': refused whole", bad("type=\"2\" value=\"+65\""), 223, ""},
      {"key-down without a value: refused whole", bad("type=\"2\""), 223, ""},
      {"key-down with an empty value: refused whole", bad("type=\"2\" value=\"\""), 223, ""},
      {"event type '2x': refused whole", bad("type=\"2x\" value=\"65\""), 223, ""},
      {"wheel-up 'x', a value never sent: refused whole", bad("type=\"7\" value=\"x\""), 223, ""},
      {"wheel-up beyond an int: refused whole", bad("type=\"7\" value=\"2147483648\""), 223, ""},
      {"stamps -1 and 99999999 kept: they only tie events together",
       head + "<item type=\"2\" value=\"65\" timestamp=\"-1\"/><item type=\"3\" value=\"65\" timestamp=\"99999999\"/>" +
           tail,
       0, "In 0 1 1 0\n|2|65|0|-1\n|3|65|0|99999999\n"},
      {"stamp 4000000000, more than an int holds: refused whole", bad("type=\"3\" value=\"65\" timestamp=\"4000000000\""),
       223, ""},
      {"stamp 'x': refused whole", bad("type=\"3\" value=\"65\" timestamp=\"x\""), 223, ""},
      {"name and text of 255 units", named(text255, text255), 0, text255 + " 0 1 1 0\n" + text255 + "|2|65|0|0\n"},
      {"name of 256 units: refused whole", named(text255 + "x", "A"), 223, ""},
      {"name of 10,000,000 units: refused whole", named(std::string(10'000'000, 'n'), "A"), 223, ""},
      {"event text of 256 units: refused whole", named("In", text255 + "x"), 223, ""},
      {"options out of range: a new macro's, told once",
       "<macro><macroinfo macro_name=\"Opt\" macro_type=\"3\" play_times=\"300\" delay_type=\"1\" "
       "delay_time=\"4000000000\"/><macroitems/></macro>",
       224, "Opt 0 1 1 0\n"},
      {"201 events: refused whole", items(201), 223, ""},
      {"10,000 events: refused whole", items(10000), 223, ""},
      {"200 events, as many as a recording holds", items(200), 0, twoHundred},
  };
  // Every macro with its options and events, as text.
  auto everything = [&] {
    std::vector<MacroInfo> macros;
    db_.LoadMacros(macros);
    std::string out;
    for (const MacroInfo& m : macros) {
      // Name and options on one line, in the same order as the expected strings in the cases.
      out += U8(m.name) + " " + std::to_string(m.play_type) + " " + std::to_string(m.play_times) + " " +
             std::to_string(m.delay_type) + " " + std::to_string(m.delay_time) + "\n";
      std::vector<MacroRecord> rows;
      db_.LoadMacroRecords(m.macro_id, rows);
      for (const MacroRecord& r : rows)
        out += Text(r.desc, r.type, r.value) + "|" + std::to_string(r.record_index) + "|" +
               std::to_string(r.delay_time) + "\n";
    }
    return out;
  };
  // Each case is compared with the whole store as it was before, so a refused file that still
  // wrote one row would show as an addition.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing file is named by its path only and never written.
    dialogs_.openPath = c.bytes ? Write("in.xml", *c.bytes) : (home_ / "gone.xml").string();
    const std::string before = everything();
    modal.boxes.clear();
    W().ImportMacro();
    EXPECT_EQ(everything(), before + c.added);
    // The list must show exactly the stored macros after every import.
    EXPECT_EQ(W().macroList->GetItemCount(), MacroCount());
    // A refused or partly taken file shows exactly one box naming the file; a fully taken one
    // shows none.
    EXPECT_EQ(Unbroken(modal.boxes), c.box ? std::vector<Box>{FileBox(c.box, 26, dialogs_.openPath)} : std::vector<Box>{});
  }
  // Imports are not held to the list's 32 macros; a cancelled dialog changes nothing.
  dialogs_.openPath = Write("in.xml", items(1));
  while (W().macroList->GetItemCount() < 32) W().NewMacro();
  W().ImportMacro();
  // Thirty-two from New plus the import, so imports pass the list's limit.
  EXPECT_EQ(MacroCount(), 33);
  dialogs_.openPath.clear();
  modal.boxes.clear();
  // With the open path cleared, nothing is stored and no box is shown.
  W().ImportMacro();
  EXPECT_EQ(MacroCount(), 33);
  EXPECT_TRUE(modal.boxes.empty());
}

TEST_F(MacroFileTest, ARandomFileIsStoredAsItSaysOrNotAtAllAndToldOnce) {
  StoreMacro(u"m");
  W().LoadMacroList();
  ModalDriver modal;
  // Fixed seed, so a failing run can be repeated by its number.
  std::mt19937 random(20261209);
  // Numbers as files carry them: values most kinds take, the edges of the
  // ranges and of an int, far beyond, and what is no number.
  const std::vector<std::string> fitting = {"0", "1", "2", "4", "8", "16", "65", "255", "300", "15000"};
  const std::vector<std::string> edges = {"256",        "15001",      "-1",          "65535",      "65536",
                                          "2147483647", "2147483648", "-2147483649", "4000000000", "99999999",
                                          "1e3",        "x",          ""};
  // Half the draws fit most kinds, a quarter are edge or non-numeric texts, and a quarter span
  // -2^32 up to just under 2^32: a 32-bit draw minus 0, 2^31 or 2^32.
  auto number = [&] {
    switch (random() % 4) {
      case 0:
      case 1:
        return fitting[random() % fitting.size()];
      case 2:
        return edges[random() % edges.size()];
      default:
        return std::to_string(static_cast<int64_t>(random()) - (int64_t{1} << 31) * (random() % 3));
    }
  };
  // 252 to 256 copies of one letter, so some names and texts pass 255 units and must be refused.
  auto text = [&] { return std::string(252 + random() % 5, static_cast<char>('a' + random() % 26)); };
  int stored = 0;
  for (int run = 0; run < 300; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    struct Item {
      std::string type, value, stamp, desc;
    };
    // One to three items per file.
    std::vector<Item> items(1 + random() % 3);
    const std::string name = text();
    std::string bytes = "<macro><macroinfo macro_name=\"" + name + "\"/><macroitems>";
    for (Item& item : items) {
      // Three times in four the type is 1 to 12; otherwise it is any number text, including
      // non-numeric ones.
      item = {random() % 4 ? std::to_string(1 + random() % 12) : number(), number(), number(), text()};
      bytes += "<item type=\"" + item.type + "\" value=\"" + item.value + "\" timestamp=\"" + item.stamp +
               "\" desc=\"" + item.desc + "\"/>";
    }
    dialogs_.openPath = Write("in.xml", bytes + "</macroitems></macro>");
    const int before = MacroCount();
    modal.boxes.clear();
    W().ImportMacro();
    // A refused file must leave the macro count as it was and show exactly one box naming the
    // file.
    if (MacroCount() == before) {
      EXPECT_EQ(Unbroken(modal.boxes), std::vector<Box>{FileBox(223, 26, dialogs_.openPath)});
      continue;
    }
    // Stored: every value exactly as the file gives it, no text cut, and
    // nothing told.
    ++stored;
    EXPECT_TRUE(modal.boxes.empty());
    // An import is appended, so the new macro is the list's last row.
    const int id = W().macroList->GetItemData(W().macroList->GetItemCount() - 1);
    EXPECT_EQ(U8(Macro(id).name), name);
    ASSERT_LE(name.size(), 255u);
    std::vector<MacroRecord> rows;
    db_.LoadMacroRecords(id, rows);
    ASSERT_EQ(rows.size(), items.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const MacroRecord& r = rows[i];
      // Values are compared as text, so one stored after clamping or rounding would not match the
      // file; an empty stamp must read back as 0.
      EXPECT_EQ(std::to_string(r.type) + " " + std::to_string(r.value) + " " + std::to_string(r.delay_time) + " " +
                    U8(r.desc),
                items[i].type + " " + items[i].value + " " + (items[i].stamp.empty() ? "0" : items[i].stamp) + " " +
                    items[i].desc);
      EXPECT_LE(r.desc.size(), 255u);
      // Any delay that was stored must lie within 0 to 15000 ms.
      if (r.type == kEventDelay) {
        EXPECT_TRUE(r.value >= 0 && r.value <= 15000) << r.value;
      }
    }
  }
  // Both outcomes must occur, some files stored and some refused, or the draws would test only one
  // side.
  EXPECT_GT(stored, 0);
  EXPECT_LT(stored, 300);
}

}  // namespace
}  // namespace mainwintest
