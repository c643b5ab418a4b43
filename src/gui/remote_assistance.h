#pragma once

#include <string>

class QWidget;

namespace vardex {

// Warns what remote assistance means, then starts the installed tool (REMOTETOOL, or
// RemoteControl/RemoteControl in the program folder) without waiting for it. Nothing is
// downloaded.
void StartRemoteAssistance(QWidget* parent, const std::string& settingsPath);

}  // namespace vardex
