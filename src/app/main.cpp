#include "cli/cli.h"
#include "cli/desktop_handover.h"

#include <csignal>
#include <iostream>

// The program without windows: the command line, the service and the schedule's loop. In
// a graphical session bare `vardex` hands over to vardex-desktop beside it.
int main(int argc, char** argv) {
    // Past the file-size limit a write then fails with EFBIG, and the failed save
    // removes its temporary file, instead of the process dying half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    return vardex::RunCommandLine(vardex::CommandArgs(argv + 1, argv + argc), std::cin, std::cout,
                                  std::cerr, vardex::HandOverToDesktopProgram);
}
