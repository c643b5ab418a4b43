/*
 * Fakes the service manager. Each method appends a text line to calls, then answers from the
 * preset fields. Failures go through fail(), inherited from ServiceManager, which the tests
 * observe with setReport.
 */
#include "recording_service_manager.h"

namespace vardex::test {

// The failure text is the call's first word plus " failed"; a failing "remove SrvVardex" reports
// "remove failed". On success it returns true; otherwise it returns what fail() gives for that
// text and silent flag.
bool RecordingServiceManager::record(const std::string& call, bool silent, bool result) {
    calls.push_back(call + (silent ? " silent" : ""));
    const std::string operation = call.substr(0, call.find(' '));
    return result || fail(operation + " failed", silent);
}

// A query has no silent flag and never fails; it returns the preset state.
ServiceState RecordingServiceManager::QueryProgramService(const std::string& name) {
    calls.push_back("query " + name);
    return state;
}

bool RecordingServiceManager::InstallProgramService(const std::string& exePath,
                                                    const std::string& name,
                                                    const std::string& displayName, bool silent) {
    return record("install " + exePath + " " + name + " " + displayName, silent, installs);
}

bool RecordingServiceManager::RemoveProgramService(const std::string& name, bool silent) {
    return record("remove " + name, silent, removes);
}

bool RecordingServiceManager::StopProgramService(const std::string& name, bool silent) {
    return record("stop " + name, silent, stops);
}

bool RecordingServiceManager::StartProgramService(const std::string& name, std::string& errorText,
                                                  bool silent) {
    // The start call records its line itself, since its failure text is startError rather than
    // "<operation> failed".
    calls.push_back("start " + name + (silent ? " silent" : ""));
    // errorText is cleared on success, so a caller never sees a stale reason.
    errorText = starts ? "" : startError;
    return starts || fail(errorText, silent);
}

}  // namespace vardex::test
