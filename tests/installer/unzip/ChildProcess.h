#pragma once

// Work run in a child process that may end itself abruptly, as SIGKILL or a power cut would: no
// clean-up, no flushing. One implementation per OS, chosen by CMake.
#include <functional>

namespace childprocess {

// Whether this system can run work in a child process of this kind.
bool available();
// Runs the work in a child process; true when the child ended through killChild().
bool runUntilKilled(const std::function<void()>& work);
// Ends the child process at once.
[[noreturn]] void killChild();

} // namespace childprocess
