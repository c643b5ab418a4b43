#pragma once

#include "exchange/exchange_context.h"

#include <cstdint>
#include <string>

namespace vardex {

// Asks the service for the moment of its latest unloading (getLastDumpDate): seconds
// since 1970 UTC, the first ten digits of the millisecond count it sends. Never throws:
// any failure is logged, mailed unless MAILERR is "0", and gives 0.
std::uint32_t QueryLastDumpDate(ExchangeContext& context);

// Whether the service has an unloading newer than the one last requested (LASTDATE):
// yes when LASTDATE is empty or not a number, when no date was obtained (0), or when the
// date is later. Equal dates mean unchanged.
bool IsNewerDump(std::uint32_t cycleDumpDate, const std::string& lastDate);

inline constexpr const char* kRegistryUnchangedText =
    "Выполнен запрос на получение реестра. Реестр не изменился, загрузка не выполнена.";

}  // namespace vardex
