#pragma once

#include <string>

class QWidget;

namespace vardex {

// "Обновление программы": the running and the latest version; true when the user chose
// "Обновить".
bool AskToUpdate(QWidget* parent, const std::string& runningVersion,
                 const std::string& latestVersion);

}  // namespace vardex
