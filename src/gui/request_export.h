#pragma once

#include <string>

class QWidget;

namespace vardex {

// The request and its signature for submission by hand: asks where to save them, then
// exports as ExportRequestTo does.
void ExportRequestFromWindow(QWidget* window, const std::string& settingsPath);

// Writes the request file and its signature (path + ".p7s") with the certificate of the
// saved settings, asking before replacing existing files, then offers to open their
// folder. Errors are shown in the error box.
void ExportRequestTo(QWidget* window, const std::string& settingsPath,
                     const std::string& requestPath);

}  // namespace vardex
