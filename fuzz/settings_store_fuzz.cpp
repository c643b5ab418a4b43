#include "fuzz_pieces.h"
#include "settings/settings_store.h"

#include <cstdlib>

// Whatever vardex.ini holds, the lines written back read as the same lines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    vardex::SettingsStore store;
    store.parse(vardex::fuzz::AsText(bytes, size));
    for (const char* key : {"LASTCODE", "PERIODICITY", "Path", "="}) {
        store.get(key);
    }
    vardex::SettingsStore again;
    again.parse(store.serialize());
    if (again.rawLines() != store.rawLines()) {
        std::abort();
    }
    return 0;
}
