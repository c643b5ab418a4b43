#pragma once

namespace vardex {

// The operator memo check and the program update check, applied again when the user
// changes whether they should run (the controller applies both at its start).
class ProgramChecks {
public:
    virtual ~ProgramChecks() = default;
    virtual void memoCheck() = 0;
    virtual void updateCheck() = 0;
};

}  // namespace vardex
