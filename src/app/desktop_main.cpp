#include "cli/cli.h"
#include "gui/desktop_application.h"

#include <csignal>
#include <iostream>

// The program with its windows: the tray application on a desktop, and every command of
// `vardex` besides.
int main(int argc, char** argv) {
    std::signal(SIGXFSZ, SIG_IGN);
    return vardex::RunCommandLine(vardex::CommandArgs(argv + 1, argv + argc), std::cin, std::cout,
                                  std::cerr, vardex::RunDesktopApplication);
}
