#pragma once

#include <QString>

class QWidget;

namespace vardex {

inline constexpr const char* kRegistryArchiveFilter = "Архивные файлы с реестром (r_*.zip)";

// The file dialog for a registry archive, opened in the folder with its newest archive
// chosen. The archive the user picked, or empty text.
QString ChooseRegistryArchive(QWidget* owner, const QString& folder);

}  // namespace vardex
