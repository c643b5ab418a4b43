#pragma once

namespace vardex {

// The operator memo check and the program update check, run at start and again when
// the user changes whether they should run.
class ProgramChecks {
public:
    virtual ~ProgramChecks() = default;
    virtual void memoCheck() = 0;
    virtual void updateCheck() = 0;
};

}  // namespace vardex
