#pragma once

#include <QIcon>

namespace vardex {

// The program's icons, drawn at every size the desktop asks for: the usual one, and the
// one that asks for attention (a new program version or memo).
QIcon NormalIcon();
QIcon WarningIcon();

}  // namespace vardex
