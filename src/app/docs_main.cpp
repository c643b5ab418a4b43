#include "manual/manual.h"

#include <iostream>
#include <string_view>

// Writes the manual page or the bash completion, for the build to install.
int main(int argc, char** argv) {
    const std::string_view what = argc == 2 ? argv[1] : "";
    if (what == "man") {
        std::cout << vardex::ManualPage();
    } else if (what == "bash-completion") {
        std::cout << vardex::BashCompletion();
    } else {
        std::cerr << "Использование: vardex-docs man|bash-completion\n";
        return 2;
    }
    return 0;
}
