#pragma once

class QWidget;

namespace vardex {

// Marks a field as required (or not): the dynamic property "required", which the
// window's style sheet draws, and a description for screen readers.
void SetRequiredMark(QWidget* field, bool required);
bool HasRequiredMark(const QWidget* field);

// The style sheet rules that draw the marks and the read-only fields.
extern const char* const kRequiredMarkStyle;

}  // namespace vardex
