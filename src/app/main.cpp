#include "app/cli.h"

#include <iostream>

int main(int argc, char** argv) {
    return vardex::RunCommandLine(vardex::CommandArgs(argv + 1, argv + argc), std::cin, std::cout,
                                  std::cerr);
}
