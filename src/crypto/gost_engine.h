#pragma once

#include <string>

namespace vardex {

// The GOST engine of OpenSSL, loaded into the process once and made the default for
// every method it offers, so that GOST keys, digests and signatures work everywhere.
struct GostEngineStatus {
    bool loaded = false;
    std::string name;   // the engine's own description
    std::string error;  // why it did not load
};

// Loads the engine at the first call; later calls return the same result.
const GostEngineStatus& LoadGostEngine();

// Throws ECryptError with a Russian explanation when the engine is not available.
void RequireGostEngine();

}  // namespace vardex
