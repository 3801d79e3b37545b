// What the worker's writers put on the wire, and what the mouse holds after.
#include "worker_test_support.h"

#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <random>
#include <sstream>

#include "platform/user_store.h"
#include "sync/work_queue.h"

using namespace synctest;

namespace {

constexpr int kVkA = 65;

// The firmware, and another program that locks the store's file (BEGIN
// EXCLUSIVE, held until the model goes) once the mouse has taken `writes`
// more reports. A reader holding the file keeps the lock from being taken.
class LocksTheStoreAfter : public sim::MouseModel {
 public:
  LocksTheStoreAfter(const std::string& file, int writes) : left_(writes) { sqlite3_open(file.c_str(), &other_); }
  void SetFirmware(std::shared_ptr<sim::MouseModel> firmware) { firmware_ = std::move(firmware); }
  ~LocksTheStoreAfter() override {
    Release();
    sqlite3_close(other_);
  }
  // The other program lets go.
  void Release() { sqlite3_exec(other_, "ROLLBACK", nullptr, nullptr, nullptr); }
  sim::WriteResult OnOutputReport(const uint8_t* data, size_t length, int devMode) override {
    if (left_-- == 0) locked_ = sqlite3_exec(other_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    return firmware_->OnOutputReport(data, length, devMode);
  }
  sim::InputReport MakeNotification(uint8_t code, uint8_t v1, uint8_t v2) override {
    return firmware_->MakeNotification(code, v1, v2);
  }
  bool Locked() const { return locked_; }

 private:
  std::shared_ptr<sim::MouseModel> firmware_;
  sqlite3* other_ = nullptr;
  int left_;
  bool locked_ = false;
};

Bytes DefaultKeyMapReport(uint8_t profileByte) {
  return Report({0x00, 0x55, 0x09, 0xA5, 0x07 + profileByte, 0x20, 0x00, 0x00, profileByte,
                 0x20, 0x01, 0x00, 0x00, 0x20, 0x02, 0x00, 0x00, 0x20, 0x04, 0x00, 0x00, 0x20, 0x08, 0x00, 0x00,
                 0x20, 0x10, 0x00, 0x00, 0x21, 0x55, 0x00, 0x00, 0x21, 0x38, 0x01, 0x00, 0x21, 0x38, 0xFF, 0x00});
}

class WriterTest : public WorkerTest {
 protected:
  // The user's choices the writers' tests send: two macros, buttons of four
  // profiles, and profile 1's light mode, stage and rate.
  void StoreTheChoices(const char16_t* lightMode) {
    AddMacro(u"keys", {{2, kVkA}, {1, 50}, {3, kVkA}});
    const int buttons = AddMacro(u"buttons", {{4, 1}, {5, 1}});
    Assign(1, 1, 22, 0x04, 0x01);  // Ctrl + A
    Assign(2, 4, 27, 64);          // emoji on the forward button
    Assign(3, 5, 25, 2);           // play/pause on the backward button
    Assign(5, 8, 23, buttons);     // second macro on wheel down
    db_.SetConfigValue(1, u"light_mode", lightMode);
    db_.SetConfigValue(1, u"dpi_index", u"3");
    db_.SetConfigValue(1, u"report_rate", u"3");
  }

  // The factory reset as its button runs it: the store reset on the window's
  // side, then the worker's step. What the store said of it.
  StoreWrite RunFactoryReset() {
    const StoreWrite wrote = worker_->QueueFactoryReset(folder_.folder(), u"TestMouse");
    worker_->ThreadStep();
    worker_->RunUi();
    return wrote;
  }

  // Runs `task` as its button or notice would, by a worker just started with
  // the store owed or not, on a mouse that holds none of the choices (behind
  // `model` when one is given).
  void RunTask(int task, bool owed, platform::UserStore& users, std::shared_ptr<sim::MouseModel> model = nullptr) {
    worker_ = std::make_unique<TestWorker>(db_, *devices_);
    worker_->userStore = &users;
    worker_->Scan();
    worker_->deviceDataLoaded = 1;
    mouse_ = std::make_shared<sim::StandardMouse>();
    if (auto* locker = dynamic_cast<LocksTheStoreAfter*>(model.get())) locker->SetFirmware(mouse_);
    sim::InstallModel(model ? model : mouse_);
    if (owed) {
      users.WriteValue(TestWorker::kUserStoreKey, "OwedWrite101", "1");
    } else {
      users.DeleteValue(TestWorker::kUserStoreKey, "OwedWrite101");
    }
    sim::ClearLog();
    worker_->ClearUi();
    if (task == kCmdFactoryReset) {
      RunFactoryReset();
    } else {
      task == kCmdWriteAll || task == kCmdRestoreDefaults ? RunBusy(task) : Run(task);
    }
  }
  bool Owed(platform::UserStore& users) {
    return users.ReadValue(TestWorker::kUserStoreKey, "OwedWrite101").has_value();
  }
};

TEST_F(WriterTest, LightModeThreeInProfileTwo) {
  worker_->currentProfile = 2;
  db_.SetConfigValue(2, u"light_mode", u"3");
  Run(kCmdWriteLighting);
  auto sent = Sent(0x21);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], Report({0x00, 0x55, 0x21, 0xA5, 0x07, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x03}));
  EXPECT_EQ(mouse_->LightMode(1), 3);
  EXPECT_EQ(worker_->lightMode.load(), 3);
  // A busy-close code: the close request, but no completion message.
  EXPECT_EQ(worker_->Count("worker done 1"), 0u);
}

TEST_F(WriterTest, LightModeOutOfByteRangeAndMissing) {
  db_.SetConfigValue(1, u"light_mode", u"300");
  Run(kCmdWriteLighting);
  EXPECT_EQ(Sent(0x21).back()[11], 6);
  EXPECT_EQ(worker_->lightMode.load(), 300);
  db_.SetConfigValue(1, u"light_mode", u"");
  Run(kCmdWriteLighting);
  EXPECT_EQ(Sent(0x21).back()[11], 0);
  EXPECT_EQ(Sent(0x21).size(), 2u);
}

TEST_F(WriterTest, WriteAllOfAnEmptyStore) {
  RunBusy(kCmdWriteAll);
  std::vector<uint8_t> commands;
  for (const sim::LogEntry& e : sim::Writes(path_)) commands.push_back(e.bytes[2]);
  EXPECT_EQ(commands, (std::vector<uint8_t>{0x0D, 0x0D, 0x10, 0x09, 0x09, 0x09, 0x09, 0x09, 0x0F, 0x22, 0x23}));

  auto chunks = Sent(0x0D);
  EXPECT_EQ(chunks[0], Report({0x00, 0x55, 0x0D, 0x00, 0x38, 0x38, 0x00, 0x00, 0x00}));
  EXPECT_EQ(chunks[1], Report({0x00, 0x55, 0x0D, 0x00, 0x40, 0x08, 0x38, 0x00, 0x00}));
  EXPECT_EQ(Sent(0x10)[0], Report({0x00, 0x55, 0x10, 0xA5}));
  auto maps = Sent(0x09);
  for (uint8_t p = 0; p < 5; ++p) EXPECT_EQ(maps[p], DefaultKeyMapReport(p)) << int(p);
  EXPECT_EQ(mouse_->MacroCommits(), 1);
  EXPECT_EQ(mouse_->IgnoredReports(), 0);
  EXPECT_EQ(worker_->Ui(), (std::vector<std::string>{"busy closed", "worker done 1"}));
}

TEST_F(WriterTest, AProfileWithoutSettingsRowsSendsNoZeroSettings) {
  worker_->currentProfile = 7;  // no such profile: none of its rows exist
  RunBusy(kCmdWriteAll);
  EXPECT_TRUE(Sent(0x0F).empty());
  EXPECT_TRUE(Sent(0x22).empty());
  EXPECT_TRUE(Sent(0x23).empty());
  EXPECT_EQ(Sent(0x09).size(), 5u);  // the key maps still go
  // The mouse did not get the settings: never the success box.
  EXPECT_EQ(worker_->Ui(), (std::vector<std::string>{"busy closed", "worker failed 1"}));
}

TEST_F(WriterTest, AProfileMissingAnySettingsRowSendsNoSettings) {
  for (const char* key : {"light_mode", "report_rate", "dpi_index", "dpi_group3_value", "dpi_group5_rgb", "scroll_flag",
                          "liftoff_height", "sensor_flag", "button_respondtime", "sleep_light", "e-sports_flag"}) {
    SCOPED_TRACE(key);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db_.Path().c_str(), &raw), SQLITE_OK);
    const std::string sql = std::string("DELETE FROM t_configdata WHERE profile = 1 AND key = '") + key + "'";
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    sim::ClearLog();
    for (int code : {kCmdWriteAll, kCmdWriteSettings, kCmdWriteCurrentDpi, kCmdWriteReportRate}) Run(code);
    EXPECT_TRUE(Sent(0x0F).empty());
    EXPECT_TRUE(Sent(0x22).empty());
    EXPECT_TRUE(Sent(0x23).empty());
    EXPECT_EQ(Sent(0x09).size(), 5u);  // the key maps still go
    db_.InsertDefaultConfig(1);        // the row back (the others are doubled, which reads the same)
  }
}

TEST_F(WriterTest, AStoredStageOutOfRangeSendsTheLastStage) {
  db_.SetConfigValue(1, u"dpi_index", u"100");
  db_.SetConfigValue(1, u"dpi_group5_value", u"10000");
  Run(kCmdWriteCurrentDpi);
  ASSERT_EQ(Sent(0x22).size(), 1u);
  EXPECT_EQ(Sent(0x22)[0], Report({0x00, 0x55, 0x22, 0xAE, 0x40, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x10, 0x27}));
  EXPECT_EQ(mouse_->CurrentDpiLevel(), 6);
}

// A write that fails part-way, however it fails, is told as a failure.
TEST_F(WriterTest, AFailedWriteIsNeverReportedAsDone) {
  auto silent = [] {
    sim::Faults f;
    f.silent = true;
    return f;
  };
  auto failing = [] {
    sim::Faults f;
    f.fail_writes = 2;  // one command's write and its retry
    return f;
  };
  auto unplugged = [] {
    sim::Faults f;
    f.unplug_after_writes = 3;
    return f;
  };
  const struct {
    int code;
    sim::Faults faults;
    const char* told;
  } cases[] = {
      {kCmdWriteAll, silent(), "worker failed 1"},
      {kCmdWriteAll, failing(), "worker failed 1"},
      {kCmdRestoreDefaults, failing(), "worker failed 2"},
      {kCmdRestoreDefaults, unplugged(), "worker failed 2"},
      {kCmdFactoryReset, unplugged(), "worker failed 3"},
      {kCmdWriteAll, sim::Faults{}, "worker done 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    sim::Replug(path_);
    worker_->Scan();
    sim::SetFaults(path_, c.faults);
    worker_->ClearUi();
    c.code == kCmdFactoryReset ? (void)RunFactoryReset() : RunBusy(c.code);
    const auto ui = worker_->Ui();
    EXPECT_EQ(std::count(ui.begin(), ui.end(), c.told), 1);
    EXPECT_EQ(std::count_if(ui.begin(), ui.end(), [](const std::string& e) { return e.rfind("worker ", 0) == 0; }), 1);
  }
}

TEST_F(WriterTest, OneMacroOnTheWire) {
  AddMacro(u"m", {{2, kVkA}, {1, 50}, {3, kVkA}});
  Run(kCmdWriteAll);
  auto chunks = Sent(0x0D);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0], Report({0x00, 0x55, 0x0D, 0x00, 0x78, 0x38, 0x00, 0x00, 0x00, 0x40, 0x00}));
  EXPECT_EQ(chunks[1], Report({0x00, 0x55, 0x0D, 0x00, 0x46, 0x10, 0x38, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0,
                               0x32, 0x00, 0x42, 0x04, 0x00, 0x00, 0x82, 0x04}));
  sim::MacroImage image = mouse_->MacroImage();
  EXPECT_EQ(Bytes(image.begin() + 64, image.begin() + 72), (Bytes{0x32, 0x00, 0x42, 0x04, 0x00, 0x00, 0x82, 0x04}));
}

// The key maps of those choices.
void ExpectTheKeyMapsOfTheChoices(sim::StandardMouse& mouse) {
  auto with = [&](int slot, sim::ActionCode code) {
    sim::StandardKeyMap map = sim::DefaultKeyMap();
    map[slot] = code;
    return map;
  };
  EXPECT_EQ(mouse.KeyMap(0), with(0, {0x10, 0x01, 0x04, 0x00}));
  EXPECT_EQ(mouse.KeyMap(1), with(4, {0x50, 0x40, 0x00, 0x00}));
  EXPECT_EQ(mouse.KeyMap(2), with(3, {0x30, 0xCD, 0x00, 0x00}));
  EXPECT_EQ(mouse.KeyMap(3), sim::DefaultKeyMap());
  EXPECT_EQ(mouse.KeyMap(4), with(7, {0x70, 0x01, 0x01, 0x00}));
}

// The command bytes of the reports sent that carry values of the store.
std::string StoreReportsSent(const std::string& path) {
  std::ostringstream out;
  for (const sim::LogEntry& e : sim::Writes(path)) {
    const uint8_t command = e.bytes.size() > 2 ? e.bytes[2] : 0;
    for (uint8_t carries : {0x0D, 0x10, 0x09, 0x0F, 0x22, 0x23, 0x21})
      if (command == carries) out << std::hex << int(command) << " ";
  }
  return out.str();
}

// Everything of the mouse that a write of the store sets, as text.
std::string MouseHolds(const sim::StandardMouse& mouse) {
  std::ostringstream out;
  out << std::hex;
  for (int p = 0; p < 5; ++p) {
    const sim::StandardKeyMap map = mouse.KeyMap(p).value();
    for (const sim::ActionCode& code : map) for (uint8_t b : code) out << int(b) << ".";
    const sim::SettingsBlock block = mouse.SettingsBlock(p).value();
    for (uint8_t b : block) out << int(b) << ".";
    out << "| ";
  }
  for (uint8_t b : mouse.MacroImage()) out << int(b) << ".";
  out << "| " << int(mouse.LightMode()) << " " << int(mouse.CurrentDpiLevel()) << " " << mouse.CurrentDpiValue() << " "
      << int(mouse.ReportRate());
  return out.str();
}

TEST_F(WriterTest, WriteAllLeavesTheMouseHoldingTheStore) {
  StoreTheChoices(u"5");
  Run(kCmdWriteAll);

  ExpectTheKeyMapsOfTheChoices(*mouse_);

  const sim::SettingsBlock block = {
      0x05, 0x03, 0x06, 0x04,
      0x20, 0x03, 0xB0, 0x04, 0x60, 0x09, 0x10, 0x0E, 0x00, 0x19, 0x10, 0x27,
      0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x80, 0x00, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF,
      0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x01, 0x30, 0x08, 0x14, 0x01};
  EXPECT_EQ(mouse_->SettingsBlock(0), block);
  EXPECT_EQ(mouse_->LightMode(), 5);  // set by the block alone
  EXPECT_EQ(mouse_->CurrentDpiLevel(), 4);
  EXPECT_EQ(mouse_->CurrentDpiValue(), 3600);
  EXPECT_EQ(mouse_->ReportRate(), 3);

  sim::MacroImage image = mouse_->MacroImage();
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), (Bytes{0x40, 0x00, 0x48, 0x00}));
  EXPECT_EQ(Bytes(image.begin() + 64, image.begin() + 80),
            (Bytes{0x32, 0x00, 0x42, 0x04, 0x00, 0x00, 0x82, 0x04, 0x0A, 0x00, 0x43, 0x01, 0x00, 0x00, 0x83, 0x01}));
  EXPECT_EQ(mouse_->IgnoredReports(), 0);
}

TEST_F(WriterTest, TooManyMacrosNeverWritePastTheImage) {
  std::vector<std::pair<int, int>> big;
  for (int i = 0; i < 1100; ++i) big.push_back({i % 2 ? 3 : 2, kVkA});
  AddMacro(u"big", big);
  for (int i = 0; i < 32; ++i) AddMacro(u"small", {{2, kVkA}});
  Run(kCmdWriteAll);
  auto chunks = Sent(0x0D);
  ASSERT_EQ(chunks.size(), 76u);
  for (const Bytes& c : chunks) {
    const int offset = c[6] | (c[7] << 8);
    ASSERT_LE(offset + c[5], 4224);
  }
  EXPECT_EQ(chunks.back()[5], 24);
  EXPECT_EQ(mouse_->IgnoredReports(), 0);
  // The big macro is cut at the image's end and still ends; the rest do not fit.
  auto macros = sim::DecodeMacroImage(mouse_->MacroImage());
  ASSERT_GE(macros.size(), 1u);
  EXPECT_TRUE(macros[0].terminated);
  EXPECT_EQ(macros[0].records.size(), 1040u);
  EXPECT_EQ(macros.size(), 1u);
}

// The macro memory holds 32 macros and 1040 events: a write-all that cannot
// give the mouse every macro whole is told as a failure.
TEST_F(WriterTest, MacrosThatDoNotFitMakeTheWriteAllFail) {
  const struct {
    const char* name;
    std::vector<int> events;  // per macro
    const char* told;
    size_t inMouse;
  } rows[] = {
      {"32 macros", std::vector<int>(32, 1), "worker done 1", 32},
      {"33 macros", std::vector<int>(33, 1), "worker failed 1", 32},
      {"1040 events", {200, 200, 200, 200, 200, 40}, "worker done 1", 6},
      {"1041 events: the last macro is cut", {200, 200, 200, 200, 200, 41}, "worker failed 1", 6},
      {"seven recordings of 200", std::vector<int>(7, 200), "worker failed 1", 6},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<MacroInfo> old;
    db_.LoadMacros(old);
    for (const MacroInfo& m : old) db_.DeleteMacro(m.macro_id);
    for (int count : row.events) {
      std::vector<std::pair<int, int>> events;
      for (int i = 0; i < count; ++i) events.push_back({i % 2 ? 3 : 2, kVkA});
      AddMacro(u"m", events);
    }
    worker_->ClearUi();
    RunBusy(kCmdWriteAll);
    EXPECT_EQ(worker_->Ui().back(), row.told);
    EXPECT_EQ(sim::DecodeMacroImage(mouse_->MacroImage()).size(), row.inMouse);
  }
}

TEST_F(WriterTest, KeyMapsOnlyForTheEightSlots) {
  Assign(1, 9, 1, 1);
  Assign(1, 12, 3, 1);
  Assign(1, 2, 1, 1);
  Run(kCmdWriteAll);
  sim::StandardKeyMap expected = sim::DefaultKeyMap();
  expected[1] = {0x20, 0x01, 0x00, 0x00};
  EXPECT_EQ(mouse_->KeyMap(0), expected);
  EXPECT_EQ(mouse_->IgnoredReports(), 0);
}

TEST_F(WriterTest, RestoreDefaultsSendsMapsSettingsAndLightZero) {
  worker_->currentProfile = 3;
  db_.SetConfigValue(3, u"light_mode", u"4");
  worker_->lightMode = 4;
  // The window resets the profile's rows, light mode 0 among them, before it
  // queues the restore; the worker only sends them and stores nothing.
  ASSERT_TRUE(db_.ResetConfig(3));
  int stores = 0;
  db_.SetAuthorizer(
      [](void* count, int action, const char*, const char*, const char*, const char*) {
        if (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE) ++*static_cast<int*>(count);
        return SQLITE_OK;
      },
      &stores);
  RunBusy(kCmdRestoreDefaults);
  db_.SetAuthorizer(nullptr, nullptr);
  EXPECT_EQ(stores, 0);
  std::vector<uint8_t> commands;
  for (const sim::LogEntry& e : sim::Writes(path_)) commands.push_back(e.bytes[2]);
  EXPECT_EQ(commands, (std::vector<uint8_t>{0x09, 0x09, 0x09, 0x09, 0x09, 0x0F, 0x22, 0x23, 0x21}));
  EXPECT_EQ(Config(3, u"light_mode"), u"0");
  EXPECT_EQ(worker_->lightMode.load(), 0);
  EXPECT_EQ(mouse_->LightMode(2), 0);
  EXPECT_EQ(worker_->Ui(),
            (std::vector<std::string>{"RestoreWindowsMouseDefaults", "busy closed", "worker done 2"}));
}

TEST_F(WriterTest, ResetKeyMapAndFactoryReset) {
  worker_->currentProfile = 4;
  Run(kCmdResetKeyMap);
  Bytes reset = DefaultKeyMapReport(3);
  reset[6] = reset[7] = 1;
  reset[4] = 0x07 + 3 + 2;
  EXPECT_EQ(Sent(0x09).back(), reset);

  // Light 0, rate 4, six stages, stage 2, DPI 800 1200 2400 3600 6400 10000, the six
  // colours, five zeros, scroll 0, lift-off 1, sensor bits 0x30, response 8, sleep 20, e-sports 1.
  const sim::SettingsBlock factory = {
      0x00, 0x04, 0x06, 0x02,
      0x20, 0x03, 0xB0, 0x04, 0x60, 0x09, 0x10, 0x0E, 0x00, 0x19, 0x10, 0x27,
      0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x80, 0x00, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF,
      0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x01, 0x30, 0x08, 0x14, 0x01};
  // The user's choices on the mouse and in the store, then profile 4 in use.
  StoreTheChoices(u"5");
  worker_->currentProfile = 1;
  Run(kCmdWriteAll);
  ASSERT_NE(mouse_->SettingsBlock(0), factory);
  worker_->currentProfile = 4;
  db_.SetActiveProfile(4);
  sim::ClearLog();
  worker_->ClearUi();
  EXPECT_EQ(RunFactoryReset(), StoreWrite::kStored);
  std::vector<uint8_t> commands;
  for (const sim::LogEntry& e : sim::Writes(path_)) commands.push_back(e.bytes[2]);
  EXPECT_EQ(commands, (std::vector<uint8_t>{0x0D, 0x0D, 0x10, 0x09, 0x09, 0x09, 0x09, 0x09, 0x0F, 0x21, 0x30}));
  EXPECT_EQ(worker_->Ui(), (std::vector<std::string>{"LoadProfileList", "FillKeyCombos", "ShowKeyAssignments",
                                                     "LoadMacroList", "LoadPerformancePage", "battery 80 0",
                                                     "EventKeys hidden", "EventEdit hidden",
                                                     "RestoreWindowsMouseDefaults"}));

  // The store holds five fresh profiles, the first in use with the reset's
  // rate and light mode, and no macros or buttons; the mouse holds the same.
  EXPECT_EQ(worker_->currentProfile.load(), 1);
  EXPECT_EQ(db_.GetActiveProfile(), 1);
  EXPECT_EQ(Config(1, u"report_rate"), u"4");
  EXPECT_EQ(Config(1, u"light_mode"), u"0");
  EXPECT_EQ(Config(4, u"light_mode"), u"1");
  std::vector<ProfileInfo> profiles;
  EXPECT_EQ(db_.LoadProfiles(profiles), 5);
  std::vector<MacroInfo> macros;
  EXPECT_EQ(db_.LoadMacros(macros), 0);
  for (int p = 1; p <= 5; ++p) {
    std::vector<KeyAssignment> keys;
    EXPECT_EQ(db_.LoadKeyAssignments(p, 0, keys), 0) << p;
    EXPECT_EQ(mouse_->KeyMap(p - 1), sim::DefaultKeyMap()) << p;
  }
  EXPECT_EQ(mouse_->SettingsBlock(0), factory);
  EXPECT_EQ(mouse_->LightMode(), 0);
  EXPECT_TRUE(sim::DecodeMacroImage(mouse_->MacroImage()).empty());
}

TEST_F(WriterTest, UnpluggedDuringWriteAllEndsTheCommand) {
  for (int i = 0; i < 3; ++i) AddMacro(u"m", {{2, kVkA}, {1, 20}, {3, kVkA}});
  Assign(2, 3, 22, 0x05);
  const std::string before = Dump();
  sim::Faults faults;
  faults.unplug_after_writes = 1;
  sim::SetFaults(path_, faults);
  RunBusy(kCmdWriteAll);
  EXPECT_EQ(worker_->Ui(), (std::vector<std::string>{"busy closed", "worker failed 1"}));
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(mouse_->MacroCommits(), 0);
}

// However the mouse comes back, a write-all cut short by an unplug is
// finished instead of reading the half-written mouse back over the edits.
TEST_F(WriterTest, AWriteAllCutShortIsFinishedWhenTheMouseComesBack) {
  platform::UserStore users(folder_.folder() + "registry.ini");
  ASSERT_EQ(users.CreateKey(TestWorker::kUserStoreKey), platform::KeyStatus::kCreated);
  auto startWorker = [&] {
    worker_ = std::make_unique<TestWorker>(db_, *devices_);
    worker_->userStore = &users;
    worker_->Scan();
  };
  const struct {
    const char* name;
    std::function<void()> comeBack;
  } rows[] = {
      {"replugged", [&] {
         sim::Replug(path_);
         Run(kCmdDeviceArrived);
       }},
      {"the program ended and started again with the mouse", [&] {
         worker_.reset();
         sim::Replug(path_);
         startWorker();
         Run(kCmdInitialLoad);
       }},
      {"replugged while another program holds the store, then once it is free", [&] {
         sqlite3* other = nullptr;
         ASSERT_EQ(sqlite3_open(db_.Path().c_str(), &other), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
         const int commits = mouse_->MacroCommits();
         sim::Replug(path_);
         Run(kCmdDeviceArrived);
         // An unread store is no macros and default buttons: nothing of it goes out.
         EXPECT_EQ(mouse_->MacroCommits(), commits);
         EXPECT_NE(mouse_->KeyMap(1).value()[2], (sim::ActionCode{0x10, 0x00, 0x05, 0x00}));
         sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
         sqlite3_close(other);
         sim::Replug(path_);
         Run(kCmdDeviceArrived);
       }},
  };
  AddMacro(u"m", {{2, kVkA}, {1, 20}, {3, kVkA}});
  Assign(2, 3, 22, 0x05);
  for (const auto& [key, value] : {std::pair{u"report_rate", u"1"}, {u"dpi_index", u"3"}, {u"light_mode", u"5"},
                                   {u"sleep_light", u"30"}, {u"dpi_group3_value", u"4000"}}) {
    db_.SetConfigValue(1, key, value);
  }
  // Owed from the write's start, so that the program ending in the middle of it forgets nothing.
  std::optional<std::string> owedAtTheCut;
  sim::SetPlugListener([&](const std::string&, bool plugged) {
    if (!plugged) owedAtTheCut = users.ReadValue(TestWorker::kUserStoreKey, "OwedWrite101");
  });
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string chosen = Dump();
    mouse_ = std::make_shared<sim::StandardMouse>();  // a mouse that holds none of the edits
    sim::InstallModel(mouse_);
    startWorker();
    worker_->deviceDataLoaded = 1;  // the start's read-back is over
    sim::Faults faults;
    faults.unplug_after_writes = 4;  // the macro memory and the key map of profile 1
    sim::SetFaults(path_, faults);
    owedAtTheCut.reset();
    RunBusy(kCmdWriteAll);
    EXPECT_EQ(owedAtTheCut, "1");
    EXPECT_EQ(worker_->Ui().back(), "worker failed 1");
    Run(kCmdDeviceRemoved);
    EXPECT_EQ(worker_->deviceConnected.load(), 0);
    row.comeBack();

    EXPECT_EQ(Dump(), chosen);
    EXPECT_EQ(mouse_->KeyMap(1).value()[2], (sim::ActionCode{0x10, 0x00, 0x05, 0x00}));
    const auto block = mouse_->SettingsBlock(0).value();
    EXPECT_EQ(block[0], 5);
    EXPECT_EQ(block[1], 1);
    EXPECT_EQ(block[3], 4);
    EXPECT_EQ(block[43], 30);
    EXPECT_EQ(mouse_->CurrentDpiValue(), 4000);
    EXPECT_EQ(mouse_->ReportRate(), 1);
    // Owed once only: the next arrival reads the mouse back again, also after a restart.
    sim::ClearLog();
    Run(kCmdDeviceArrived);
    startWorker();
    Run(kCmdInitialLoad);
    EXPECT_EQ(Sent(0x0E).size(), 2u);
    EXPECT_TRUE(Sent(0x0F).empty());
  }
  sim::SetPlugListener(nullptr);
}

// However far a task had read the store when it stopped answering, nothing
// of the store reaches the mouse, the store stays owed, and the next arrival
// with the store answering writes it, the user's light mode and sleep time
// among the rest; the rows never change. A task that sends no whole store
// tells the silence itself.
TEST_F(WriterTest, AStoreThatStopsAnsweringSendsNothingAndStaysOwed) {
  platform::UserStore users(folder_.folder() + "registry.ini");
  ASSERT_EQ(users.CreateKey(TestWorker::kUserStoreKey), platform::KeyStatus::kCreated);
  StoreTheChoices(u"5");
  db_.SetConfigValue(1, u"sleep_light", u"30");
  const std::string chosen = Dump();
  const struct {
    const char* name;
    int code;
    const char* table;
    int from;
    const char* told;
    bool owed;
  } rows[] = {
      {"Apply, at the macros", kCmdWriteAll, "t_macro_data", 1, "worker unread 1", true},
      {"Apply, at the second macro's events", kCmdWriteAll, "t_macrorecord", 2, "worker unread 1", true},
      {"Apply, at the key map of profile 1", kCmdWriteAll, "t_key_macro_data", 1, "worker unread 1", true},
      {"Apply, at the key map of profile 2", kCmdWriteAll, "t_key_macro_data", 2, "worker unread 1", true},
      {"Apply, at the key map of profile 3", kCmdWriteAll, "t_key_macro_data", 3, "worker unread 1", true},
      {"Apply, at the key map of profile 4", kCmdWriteAll, "t_key_macro_data", 4, "worker unread 1", true},
      {"Apply, at the key map of profile 5", kCmdWriteAll, "t_key_macro_data", 5, "worker unread 1", true},
      {"Apply, before the settings", kCmdWriteAll, "t_configdata", 1, "worker unread 1", true},
      {"Apply, at the last settings row", kCmdWriteAll, "t_configdata", 20, "worker unread 1", true},
      {"restore defaults, at the key map of profile 3", kCmdRestoreDefaults, "t_key_macro_data", 3,
       "worker unread 2", true},
      {"restore defaults, at the settings", kCmdRestoreDefaults, "t_configdata", 1, "worker unread 2", true},
      {"the light mode", kCmdWriteLighting, "t_configdata", 1, "store unanswered", true},
      {"the stage", kCmdWriteCurrentDpi, "t_configdata", 1, "store unanswered", true},
      {"the rate, late in its settings rows", kCmdWriteReportRate, "t_configdata", 20, "store unanswered", true},
      {"the settings block", kCmdWriteSettings, "t_configdata", 3, "store unanswered", true},
      {"the owed write on arrival, at the key map of profile 2", kCmdDeviceArrived, "t_key_macro_data", 2,
       "store unanswered", true},
  };
  StoreSilence silence(db_);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    silence.At(row.table, row.from);
    RunTask(row.code, row.code == kCmdDeviceArrived, users);
    EXPECT_TRUE(silence.Fell());
    EXPECT_EQ(StoreReportsSent(path_), "");
    EXPECT_EQ(worker_->Count(row.told), 1u);
    EXPECT_EQ(Owed(users), row.owed);

    silence.Answer();
    EXPECT_EQ(Dump(), chosen);
    if (!row.owed) continue;
    sim::Replug(path_);
    Run(kCmdDeviceArrived);
    ExpectTheKeyMapsOfTheChoices(*mouse_);
    const sim::SettingsBlock block = mouse_->SettingsBlock(0).value();
    EXPECT_EQ(block[0], 5);
    EXPECT_EQ(block[3], 4);
    EXPECT_EQ(block[43], 30);
    EXPECT_EQ(mouse_->LightMode(), 5);
    EXPECT_EQ(mouse_->ReportRate(), 3);
    EXPECT_EQ(sim::DecodeMacroImage(mouse_->MacroImage()).size(), 2u);
    EXPECT_FALSE(Owed(users));
    EXPECT_EQ(Dump(), chosen);
  }

  // Another program locking the file once the first key map reached the
  // mouse changes nothing of what goes out: it was all read before.
  RunTask(kCmdWriteAll, false, users);
  const std::string whole = MouseHolds(*mouse_);
  auto locker = std::make_shared<LocksTheStoreAfter>(db_.Path(), 3);
  RunTask(kCmdWriteAll, false, users, locker);
  EXPECT_TRUE(locker->Locked());
  EXPECT_EQ(MouseHolds(*mouse_), whole);
  EXPECT_EQ(worker_->Ui().back(), "worker done 1");
  EXPECT_FALSE(Owed(users));
}

class ReceiverWriterTest : public WriterTest {
 protected:
  void SetUp() override { SetUpWith(kModeReceiver); }
  // The mouse leaves its receiver and comes back, each seen by an idle step.
  void AwayAndBack() {
    for (bool connected : {false, true}) {
      ASSERT_TRUE(sim::ConnectMouse(path_, connected));
      worker_->lastPollTick = (*clock_).Now() - 1000;
      worker_->ThreadStep();
      worker_->RunUi();
    }
  }
};

// The owed write a receiver's mouse coming back runs on an idle step judges
// its own reads: an earlier command's silence neither keeps a whole write
// owed nor is told again, and a silence it meets itself is told once and
// leaves the store owed.
TEST_F(ReceiverWriterTest, TheOwedWriteOfAMouseComingBackJudgesItsOwnReads) {
  platform::UserStore users(folder_.folder() + "registry.ini");
  ASSERT_EQ(users.CreateKey(TestWorker::kUserStoreKey), platform::KeyStatus::kCreated);
  worker_->userStore = &users;
  worker_->deviceDataLoaded = 1;
  StoreTheChoices(u"5");
  const std::string chosen = Dump();
  StoreSilence silence(db_);
  const struct {
    const char* name;
    const char* table;  // where the store falls silent on the way back; none: it answers
    bool owed;
    size_t told;
  } rows[] = {
      {"the store answers", nullptr, false, 0},
      {"silent at the key map of profile 2", "t_key_macro_data", true, 1},
      {"silent at the settings", "t_configdata", true, 1},
      {"the store answers again", nullptr, false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A light mode the silent store kept from the mouse: owed.
    silence.At("t_configdata", 1);
    Run(kCmdWriteLighting);
    silence.Answer();
    ASSERT_TRUE(Owed(users));
    mouse_ = std::make_shared<sim::StandardMouse>();
    sim::InstallModel(mouse_);
    sim::ClearLog();
    worker_->ClearUi();
    if (row.table != nullptr) silence.At(row.table, row.table == std::string("t_key_macro_data") ? 2 : 1);
    AwayAndBack();
    EXPECT_EQ(worker_->deviceReady.load(), 1);
    EXPECT_EQ(silence.Fell(), row.table != nullptr);
    silence.Answer();
    EXPECT_EQ(Owed(users), row.owed);
    EXPECT_EQ(worker_->Count("store unanswered"), row.told);
    EXPECT_EQ(Dump(), chosen);
    if (row.owed) {
      EXPECT_EQ(StoreReportsSent(path_), "");
    } else {
      ExpectTheKeyMapsOfTheChoices(*mouse_);
      EXPECT_EQ(mouse_->LightMode(), 5);
      EXPECT_EQ(mouse_->ReportRate(), 3);
    }
  }
}

// The same promise over seeded random runs: whatever the task, and wherever
// the store stops answering or another program locks it, the mouse gets
// either nothing of the store or all that a clean run of the task sends. A
// task that sent nothing stays owed, and the next arrival with the store
// answering gives the mouse the whole store; a factory reset the store
// refused owes nothing, as it changed nothing. TGM_STORE_SEED repeats one seed.
TEST_F(WriterTest, NoTaskEverSendsAValueTheStoreDidNotGiveInRandomRuns) {
  platform::UserStore users(folder_.folder() + "registry.ini");
  ASSERT_EQ(users.CreateKey(TestWorker::kUserStoreKey), platform::KeyStatus::kCreated);
  StoreTheChoices(u"0");
  const std::string chosen = Dump();
  const int tasks[] = {kCmdWriteAll,        kCmdRestoreDefaults, kCmdFactoryReset,  kCmdWriteLighting,
                       kCmdWriteCurrentDpi, kCmdWriteReportRate, kCmdWriteSettings, kCmdDeviceArrived};
  const char* tables[] = {"t_macro_data", "t_macrorecord", "t_key_macro_data", "t_configdata"};
  std::map<int, std::string> clean;
  std::map<int, size_t> writes;
  std::string factory;  // the store a factory reset leaves
  for (int task : tasks) {
    RunTask(task, task == kCmdDeviceArrived, users);
    clean[task] = MouseHolds(*mouse_);
    writes[task] = sim::Writes(path_).size();
    if (task != kCmdFactoryReset) continue;
    factory = Dump();
    StoreTheChoices(u"0");  // the wipe restarted the ids: the same rows again
    ASSERT_EQ(Dump(), chosen);
  }
  ASSERT_NE(factory, chosen);
  const char* fixed = std::getenv("TGM_STORE_SEED");
  const unsigned seed = fixed ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
  std::mt19937 random(seed);
  StoreSilence silence(db_);
  int silenced = 0, locked = 0;
  for (int i = 0; i < 400; ++i) {
    const int task = tasks[random() % std::size(tasks)];
    SCOPED_TRACE("TGM_STORE_SEED=" + std::to_string(seed) + " run " + std::to_string(i) + " task " +
                 std::to_string(task));
    const unsigned fault = random() % 3;  // none, the store stops answering, another program locks it
    silence.Answer();
    if (fault == 1) silence.At(tables[random() % std::size(tables)], 1 + static_cast<int>(random() % 6));
    std::shared_ptr<LocksTheStoreAfter> locker;
    if (fault == 2) locker = std::make_shared<LocksTheStoreAfter>(db_.Path(), static_cast<int>(random() % writes[task]));
    RunTask(task, task == kCmdDeviceArrived, users, locker);
    const bool fell = silence.Fell();
    SCOPED_TRACE(fell ? "the store stopped answering" : locker && locker->Locked() ? "locked" : "");
    silenced += fell;
    locked += locker && locker->Locked();
    if (fell) {
      EXPECT_EQ(StoreReportsSent(path_), "");
    } else {
      EXPECT_EQ(MouseHolds(*mouse_), clean[task]);
    }
    EXPECT_EQ(Owed(users), fell && task != kCmdFactoryReset);
    if (locker) locker->Release();
    silence.Answer();
    if (task == kCmdFactoryReset && !fell) {
      ASSERT_EQ(Dump(), factory);
      StoreTheChoices(u"0");
    }
    ASSERT_EQ(Dump(), chosen);
    if (!Owed(users)) continue;
    sim::Replug(path_);
    Run(kCmdDeviceArrived);
    EXPECT_EQ(MouseHolds(*mouse_), clean[kCmdDeviceArrived]);
    EXPECT_FALSE(Owed(users));
    ASSERT_EQ(Dump(), chosen);
  }
  EXPECT_GT(silenced, 20);  // the run reached both faults often
  EXPECT_GT(locked, 20);
}

}  // namespace
