/*
 * A mutex-guarded first-in first-out queue of work items, plus two checks that sort command codes.
 * Push, both TryPop overloads and Size each take the one mutex, so the window thread and the
 * worker can use the queue at the same time.
 */
#include "sync/work_queue.h"

#include <utility>

bool IsBusyCloseCode(int code) {
  switch (code) {
    case kCmdRefreshFromDevice:
    case kCmdSelectProfile:
    case kCmdWriteAll:
    case kCmdReadBack:
    case kCmdResetKeyMap:
    case kCmdWriteLighting:
    case kCmdWriteCurrentDpi:
    case kCmdWriteReportRate:
    case kCmdWriteSettings:
    case kCmdRestoreDefaults:
    case kCmdWriteAllNordic:
      return true;
    default:
      return false;
  }
}

// Accepts 1 through 17 except 14, the one number in that range with no WorkCommand entry.
bool IsKnownWorkCommand(int code) { return code >= 1 && code <= 17 && code != 14; }

void WorkQueue::Push(int code, uint32_t busyTag, std::shared_ptr<const StoreSnapshot> rows) {
  std::lock_guard<std::mutex> lock(mutex_);
  items_.push_back({code, busyTag, std::move(rows)});
}

bool WorkQueue::TryPop(WorkItem& item) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (items_.empty()) return false;
  item = items_.front();
  items_.pop_front();
  return true;
}

// The item's busy tag and rows are dropped; only the code comes back.
bool WorkQueue::TryPop(int& code) {
  WorkItem item;
  if (!TryPop(item)) return false;
  code = item.code;
  return true;
}

size_t WorkQueue::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_.size();
}
