#pragma once

#include <functional>

// The system asking the program to end while it runs: a session that ends, a service manager
// that stops it, Ctrl+C in its terminal. The program then ends as its close button would.
namespace platform {

// Calls onEnd on the application's thread, through its event loop, each time such a request
// arrives (POSIX: SIGTERM, SIGINT, SIGHUP). Windows: the session's end reaches the program as
// Qt's commitDataRequest, and nothing else is watched here. Call once the application object
// exists.
void onTerminationRequest(std::function<void()> onEnd);

} // namespace platform
