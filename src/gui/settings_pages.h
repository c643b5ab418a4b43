#pragma once

#include "gui/settings_controls.h"

class QBoxLayout;
class QWidget;

namespace vardex {

class PageSwitcher;

// Builders of the settings window's parts. Each makes its controls, names them, fills
// `controls` and returns the part for the window to place.

// Page "Основные": the request rows, the log file and the poll period.
QWidget* BuildMainPage(SettingsControls& controls, QWidget* parent);
// Page "Дополнительные": the switches, the re-runs and the run type.
QWidget* BuildExtraPage(SettingsControls& controls, QWidget* parent);
// Group "Сертификат".
QWidget* BuildCertificateGroup(SettingsControls& controls, QWidget* parent);
// Group "Прокси-сервер".
QWidget* BuildProxyGroup(SettingsControls& controls, QWidget* parent);
// Pages "Сообщения" and "FTP-сервер", added to the switcher.
void AddDeliveryPages(SettingsControls& controls, PageSwitcher& switcher, QWidget* parent);

}  // namespace vardex
