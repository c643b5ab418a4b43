// Receives one registry archive from the service (getResult) the way the poll does: the
// answer is parsed, its Base64 decoded and written to the slot folder as it arrives.
// Prints the wall time and the peak resident memory of the whole process.
//
// Usage: vardex_receive_bench HOST:PORT CODE FOLDER
#include "crypto/operator_identity.h"
#include "exchange/result_poll.h"
#include "exchange/service_http_client.h"
#include "settings/settings_keys.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s HOST:PORT CODE FOLDER\n", argv[0]);
        return 2;
    }
    using namespace vardex;
    setenv("VARDEX_SERVICE_HOST", argv[1], 1);
    SettingsStore settings;
    settings.set(std::string(keys::ReestrDir) + "1", argv[3]);
    settings.set(keys::LastCode, argv[2]);
    settings.set(keys::ReqData, "0");
    settings.set(keys::MailErr, "0");
    ServiceHttpClient http;
    OperatorIdentity identity;
    ExchangeContext context{settings, http, identity};

    const auto start = std::chrono::steady_clock::now();
    const PollOutcome outcome = PollForResult(context, PollRequest{});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    if (outcome.kind != PollOutcome::Kind::ArchiveSaved) {
        std::fprintf(stderr, "no archive: %s%s\n", outcome.message.c_str(),
                     outcome.comment.c_str());
        return 1;
    }
    std::printf("%s\n%.2f %ld\n", outcome.archivePath.c_str(), seconds, usage.ru_maxrss);
    return 0;
}
