#include "app/cli.h"

#ifdef VARDEX_WITH_GUI
#include "gui/desktop_application.h"
#endif

#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
    // Past the file-size limit a write then fails with EFBIG, and the failed save
    // removes its temporary file, instead of the process dying half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    vardex::DesktopApplication desktop;
#ifdef VARDEX_WITH_GUI
    desktop = vardex::RunDesktopApplication;
#endif
    return vardex::RunCommandLine(vardex::CommandArgs(argv + 1, argv + argc), std::cin, std::cout,
                                  std::cerr, desktop);
}
