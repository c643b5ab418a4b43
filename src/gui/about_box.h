#pragma once

#include <functional>

class QWidget;

namespace vardex {

// "О программе": the version, the maker's contacts, the registry operator's public
// services, the help and the list of changes, and the remote-assistance button.
void ShowAboutBox(QWidget* parent, const std::function<void()>& remoteAssistance);

}  // namespace vardex
