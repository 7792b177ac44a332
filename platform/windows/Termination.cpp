#include "Termination.h"

namespace platform {

// A window program gets no console signals; the session's end comes through Qt.
void onTerminationRequest(std::function<void()>) {}

} // namespace platform
