// File rights that bind the calling thread even when the tests run as root.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testrights {

// While it lives, the calling thread works without the capabilities that
// override file rights (root's), so a read-only folder is read-only to it;
// other threads keep theirs. For any other user it changes nothing.
class ThreadBoundByFileRights {
 public:
  ThreadBoundByFileRights() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct bound[2] = {saved_[0], saved_[1]};
    bound[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    bound_ = syscall(SYS_capset, &header_, bound) == 0;
  }
  ~ThreadBoundByFileRights() {
    if (bound_) syscall(SYS_capset, &header_, saved_);
  }
  ThreadBoundByFileRights(const ThreadBoundByFileRights&) = delete;
  ThreadBoundByFileRights& operator=(const ThreadBoundByFileRights&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool bound_ = false;
};

}  // namespace testrights
