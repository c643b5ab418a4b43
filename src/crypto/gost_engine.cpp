// The ENGINE interface is deprecated in OpenSSL 3, but the GOST algorithms on the
// supported distributions come only as an engine.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "crypto/gost_engine.h"

#include "crypto/crypt_error.h"

#include <openssl/engine.h>
#include <openssl/err.h>

namespace vardex {
namespace {

// Keeps the engine's functional reference for the life of the process.
class EngineHolder {
public:
    // Each failing step records OpenSSL's reasons in m_status.error and releases what it has
    // acquired so far. The reference from ENGINE_by_id is freed, and after a successful
    // ENGINE_init it is finished as well. m_engine is left null, so the destructor then does
    // nothing.
    EngineHolder() {
        ENGINE_load_builtin_engines();
        m_engine = ENGINE_by_id("gost");
        if (!m_engine) {
            m_status.error = TakeOpenSslErrors();
            return;
        }
        if (!ENGINE_init(m_engine)) {
            m_status.error = TakeOpenSslErrors();
            ENGINE_free(m_engine);
            m_engine = nullptr;
            return;
        }
        // Makes the engine the default for every algorithm class it implements, so later OpenSSL
        // calls pick it without naming it.
        if (!ENGINE_set_default(m_engine, ENGINE_METHOD_ALL)) {
            m_status.error = TakeOpenSslErrors();
            ENGINE_finish(m_engine);
            ENGINE_free(m_engine);
            m_engine = nullptr;
            return;
        }
        m_status.loaded = true;
        if (const char* name = ENGINE_get_name(m_engine)) {
            m_status.name = name;
        }
    }
    ~EngineHolder() {
        if (m_engine) {
            ENGINE_finish(m_engine);
            ENGINE_free(m_engine);
        }
    }
    EngineHolder(const EngineHolder&) = delete;
    EngineHolder& operator=(const EngineHolder&) = delete;

    const GostEngineStatus& status() const { return m_status; }

private:
    ENGINE* m_engine = nullptr;
    GostEngineStatus m_status;
};

}  // namespace

const GostEngineStatus& LoadGostEngine() {
    // A function-local static is constructed once, on the first call, with thread-safe
    // initialisation; a failed load is not retried by later calls.
    static const EngineHolder holder;
    return holder.status();
}

void RequireGostEngine() {
    const GostEngineStatus& status = LoadGostEngine();
    if (!status.loaded) {
        throw ECryptError(
            "Не удалось загрузить модуль ГОСТ-криптографии OpenSSL (gost engine): " +
            (status.error.empty() ? std::string("причина неизвестна") : status.error) +
            ". Установите пакет libengine-gost-openssl.");
    }
}

}  // namespace vardex
