#pragma once

#include "log/log_filter.h"
#include "log/log_order.h"

#include <optional>
#include <vector>

class QWidget;

namespace vardex {

// Asks for the text and the dates the viewer's rows must have; nullopt when cancelled.
std::optional<LogFilter> AskLogFilter(QWidget* owner, const LogFilter& current);

// Asks for up to three columns with their directions to sort by; nullopt when cancelled.
std::optional<std::vector<LogSortKey>> AskLogSortKeys(QWidget* owner,
                                                      const std::vector<LogSortKey>& current);

}  // namespace vardex
