// What the code under test writes to stderr goes to /dev/null while libFuzzer runs it: the engine
// says a line for every malformed message from the browser, and fed thousands of inputs a second
// it would fill the log with gigabytes of them.
//
// Only the stdio stream is moved, not descriptor 2. libFuzzer keeps the stream it took at start
// for its own output, the sanitizers write their reports to descriptor 2 themselves, and
// fwfuzz::fail writes to a copy of descriptor 2 (support/check.hpp): all of them still reach the
// log. libFuzzer's -close_fd_mask=2, which sends descriptor 2 itself to /dev/null, is no use with
// g++'s sanitizers: only AddressSanitizer is told where libFuzzer's copy of stderr is, and
// UndefinedBehaviorSanitizer, a library of its own, writes its reports to descriptor 2 and, when
// it starts at its first report, closes libFuzzer's copy.
//
// libFuzzer calls this once before the first input; a target must not define it too.
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // glibc's stderr is a variable that a program may set.
  if (std::FILE* sink = std::fopen("/dev/null", "w")) stderr = sink;
  return 0;
}
