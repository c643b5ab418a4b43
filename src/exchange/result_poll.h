#pragma once

#include "crypto/detached_signature.h"
#include "diff/registry_diff.h"
#include "exchange/exchange_context.h"

#include <optional>
#include <string>
#include <string_view>

namespace vardex {

// What one getResult poll came to.
struct PollOutcome {
    enum class Kind { ArchiveSaved, NotReady, Failed };
    Kind kind = Kind::Failed;
    std::string comment;  // NotReady: the service's resultComment
    // NotReady: the service's resultCode says this request will never be served (a bad
    // signature or certificate, no licence, an unknown or expired code), so polling it
    // again is useless.
    bool refusedForGood = false;
    std::string resultCode;  // NotReady: as the service gave it, empty when absent
    std::string message;     // Failed: what went wrong
    // ArchiveSaved:
    std::string archivePath;
    std::string previousMarker;   // updateTime of the newest archive before, or empty
    std::string previousArchive;  // the newest archive of the folder before, or empty
    bool namedAfterNow = false;   // the dump date was unknown, so the name is the present time
    // With DUMP_STRICT "1" the signature is checked before the archive gets its name (an
    // archive whose signature does not verify is then a failed poll): the verdict.
    std::optional<SignatureVerdict> signature;
};

struct PollRequest {
    int slot = 1;  // 1..3: whose REESTRDIRn receives the archive
    // With REQDATA "1" the archive is named after LASTDATE, the date of the unloading
    // requested. When this cycle's date query failed, LASTDATE still names an earlier
    // unloading, and the present time names the archive instead.
    bool dumpDateKnown = true;
};

// Whether a getResult resultCode ends the polling of its request: every negative code
// but -10 ("try again later"). 0 ("still being prepared"), an absent code and anything
// that is not a number do not.
bool IsFinalResultCode(std::string_view resultCode);

// One poll for the result of the request LASTCODE (getResult). The archive is decoded as
// it arrives into a temporary file in the slot's folder and named "R_yyyymmddhhnnss.zip"
// only once the answer is complete and it is a readable ZIP; any failure leaves no
// partial archive and touches none of the archives already there. Logs "Реестр не
// получен по причине: ..." or the poll failure line; never throws. Counting polls, giving
// up and the reports that go with it are the caller's.
PollOutcome PollForResult(ExchangeContext& context, const PollRequest& request);

// After a saved archive, once polling has stopped: logs where it was saved with the
// change note, mails it to MAILRSTR, uploads it by FTP when FTPSERVER is set and reports
// success to EMAIL unless ALIVE is "0". Returns what changed since the folder's previous
// archive, when there was one and both could be read. Never throws.
std::optional<RegistryChanges> ForwardArchive(ExchangeContext& context, const PollOutcome& saved);

// ". Со времени последней загрузки реестр изменился." (or "НЕ изменился") when there was
// a previous archive, else empty.
std::string ChangeNote(const PollOutcome& saved);

// The reports of a given-up cycle, unless MAILERR is "0": the archive never came ready,
// or the last poll failed (with the failure's reason on a line of its own).
void ReportArchiveNotReceived(ExchangeContext& context, const std::string& comment);
void ReportPollFailure(ExchangeContext& context, const std::string& reason);

// The name of the archive: "R_" + the present time, or with REQDATA "1" the dump date of
// LASTDATE in local time at two-second resolution, + ".zip". Sets namedAfterNow when
// the dump date was wanted but unknown.
std::string ArchiveFileName(const SettingsStore& settings, bool dumpDateKnown, bool& namedAfterNow);

}  // namespace vardex
