#pragma once

namespace vardex {

// What the signals of the process ask for. SIGTERM and SIGINT ask to stop, SIGUSR1 to
// pause and SIGUSR2 to continue. The handlers only note the request, so that it is seen
// even while a network call blocks the controller's thread: the transfer checks for a
// stop about once a second, the event loop for everything a few times a second.
void InstallControlSignalHandlers();

bool StopRequested();
// Whether a pause or continue request came since the last call; each is reported once.
bool TakePauseRequest();
bool TakeContinueRequest();

}  // namespace vardex
