/*
 * Tests SwitchRunType, which brings the system service in line with the chosen run type through a
 * RecordingServiceManager. The tests check the exact sequence of manager calls, which way the
 * program goes next, and the error text for the window. Running as an application removes any
 * existing service; running as a service installs or restarts it and then starts it silently.
 */
#include "service/run_type_switch.h"

#include "common/text.h"
#include "recording_service_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vardex {
namespace {

using testing::ElementsAre;
using Next = RunTypeSwitch::Next;

// state is preset on the fake manager; going by the case names, its two flags are installed, then
// running. calls is the exact list the manager must record.
struct Case {
    const char* name;
    bool runAsService;
    ServiceState state;
    std::vector<std::string> calls;
    Next next;
};

TEST(RunTypeSwitch, TheServiceIsMadeToMatchTheRunType) {
    // The expected install line: executable, service name, display name and the silent flag.
    const std::string install =
        "install /opt/vardex/vardex SrvVardex " +
        std::string("Обмен данными с Роскомнадзором по запрещенным сайтам") + " silent";
    // Traced: a stopped service is queried again and removed without a stop. A running one is
    // stopped, queried, then removed. With no service, it is installed and started. A running
    // service is stopped and started again without being reinstalled.
    const Case cases[] = {
        {"application, no service", false, {false, false}, {"query SrvVardex"}, Next::StartHere},
        {"application, service stopped",
         false,
         {true, false},
         {"query SrvVardex", "query SrvVardex", "remove SrvVardex"},
         Next::StartHere},
        {"application, service running",
         false,
         {true, true},
         {"query SrvVardex", "stop SrvVardex", "query SrvVardex", "remove SrvVardex"},
         Next::StartHere},
        {"service, none yet",
         true,
         {false, false},
         {"query SrvVardex", install, "start SrvVardex silent"},
         Next::ServiceRuns},
        {"service, running",
         true,
         {true, true},
         {"query SrvVardex", "stop SrvVardex", "start SrvVardex silent"},
         Next::ServiceRuns},
    };
    for (const Case& c : cases) {
        test::RecordingServiceManager manager;
        manager.state = c.state;
        const RunTypeSwitch result = SwitchRunType(manager, c.runAsService, "/opt/vardex/vardex");
        EXPECT_EQ(manager.calls, c.calls) << c.name;
        EXPECT_EQ(result.next, c.next) << c.name;
        // No success path leaves an error text.
        EXPECT_EQ(result.error, "") << c.name;
    }
}

// Stop and remove failures are reported (not silent), yet the application still starts here.
TEST(RunTypeSwitch, ApplicationStartsEvenWhenTheServiceCannotBeRemoved) {
    test::RecordingServiceManager manager;
    manager.state = {true, true};
    manager.stops = false;
    manager.removes = false;
    std::vector<std::string> reports;
    manager.setReport([&](const std::string& text) { reports.push_back(text); });
    EXPECT_EQ(SwitchRunType(manager, false, "/opt/vardex/vardex").next, Next::StartHere);
    EXPECT_THAT(reports, ElementsAre("stop failed", "remove failed"));
}

TEST(RunTypeSwitch, ServiceFailuresKeepTheWindowWithTheReason) {
    test::RecordingServiceManager notInstalled;
    notInstalled.installs = false;
    std::vector<std::string> reports;
    notInstalled.setReport([&](const std::string& text) { reports.push_back(text); });
    RunTypeSwitch result = SwitchRunType(notInstalled, true, "/opt/vardex/vardex");
    EXPECT_EQ(result.next, Next::Stay);
    EXPECT_EQ(result.error, "Внимание! Не смог создать сервис SrvVardex: install failed");
    // The install is silent, so its failure reaches only result.error, which carries the "install
    // failed" text from the fake.
    EXPECT_TRUE(reports.empty()) << "the install is silent";

    test::RecordingServiceManager notStarted;
    notStarted.state = {true, false};
    notStarted.starts = false;
    notStarted.startError = "Отказано в доступе";
    result = SwitchRunType(notStarted, true, "/opt/vardex/vardex");
    EXPECT_EQ(result.next, Next::Stay);
    // The error is wrapped with CRLF; here the break falls before the last word of the start
    // error.
    EXPECT_EQ(result.error, "Внимание! Не смог запустить сервис SrvVardex: Отказано в\r\nдоступе");
}

// For each start error of a service that did not come up, a hint is appended. The message is
// wrapped into lines of at most 60 UTF-8 characters. A reason that already ends with "." must not
// get a second dot before the hint.
TEST(RunTypeSwitch, AServiceThatNeverBecameReadyPointsAtTheCertificateStore) {
    for (const char* reason :
         {"Служба не ответила на запрос своевременно",
          "Не удалось запустить службу SrvVardex: Job for SrvVardex.service failed because a "
          "timeout was exceeded.",
          "Не удалось запустить службу SrvVardex: Job for SrvVardex.service failed because the "
          "control process exited with error code."}) {
        test::RecordingServiceManager manager;
        manager.state = {true, false};
        manager.starts = false;
        manager.startError = reason;
        const RunTypeSwitch result = SwitchRunType(manager, true, "/opt/vardex/vardex");
        std::string lines = result.error;
        // CR is dropped, then the text is split on LF, so each wrapped line can be measured and
        // the lines rejoined with single spaces.
        std::erase(lines, '\r');
        std::string text;
        for (const std::string& line : Split(lines, '\n')) {
            EXPECT_LE(Utf8Length(line), 60u) << line;
            text += (text.empty() ? "" : " ") + line;
        }
        const std::string hint = ". Возможно, сертификат не установлен в системное хранилище.";
        EXPECT_TRUE(text.ends_with(hint)) << text;
        EXPECT_FALSE(text.ends_with("." + hint)) << text;
    }
}

}  // namespace
}  // namespace vardex
