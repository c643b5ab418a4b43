#pragma once

#include <functional>
#include <string>
#include <utility>

namespace vardex {

struct ServiceState {
    bool exists = false;
    bool running = false;
};

// The caption under which a reported failure is shown (message box title or the prefix
// of the terminal line).
inline constexpr const char* kErrorCaption = "Ошибка";

// Registers, removes, starts and stops the program's service. Every operation that is
// not silent hands its failure text to the report callback; the caller decides whether
// that is a terminal line or a message box. Silent operations report nothing.
class ServiceManager {
public:
    using Report = std::function<void(const std::string& text)>;

    virtual ~ServiceManager() = default;

    void setReport(Report report) { m_report = std::move(report); }
    // The reason of the last failed operation, silent or not.
    const std::string& lastError() const { return m_lastError; }

    virtual ServiceState QueryProgramService(const std::string& name) = 0;
    virtual bool InstallProgramService(const std::string& exePath, const std::string& name,
                                       const std::string& displayName, bool silent) = 0;
    virtual bool RemoveProgramService(const std::string& name, bool silent) = 0;
    virtual bool StopProgramService(const std::string& name, bool silent) = 0;
    // On failure errorText holds the reason, silent or not; on success it is emptied.
    virtual bool StartProgramService(const std::string& name, std::string& errorText,
                                     bool silent) = 0;

protected:
    // Always returns false, so that a failing operation can end with `return fail(...)`.
    bool fail(const std::string& text, bool silent) {
        m_lastError = text;
        if (!silent && m_report) {
            m_report(text);
        }
        return false;
    }

private:
    Report m_report;
    std::string m_lastError;
};

}  // namespace vardex
