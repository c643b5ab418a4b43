#pragma once

#include "crypto/operator_identity.h"
#include "exchange/service_http_client.h"
#include "settings/settings_store.h"

namespace vardex {

// What the service operations work with; the controller owns all of it.
struct ExchangeContext {
    SettingsStore& settings;
    ServiceHttpClient& http;
    const OperatorIdentity& identity;
};

}  // namespace vardex
