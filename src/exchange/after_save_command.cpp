/*
 * Builds, checks and runs the ONSAVE command that follows the saving of an archive.
 * AfterSaveCommandFor turns the trimmed ONSAVE setting into argument words with the archive path
 * appended. AfterSaveCommandProblem uses the same words to check, before any run, that the first
 * word resolves to an executable and that ONSAVETIMEOUT parses. RunAfterSaveCommand runs those
 * words as a child process with a time limit and three environment variables, and passes each
 * output line through a per-run OutputBudget into the work log. EndText then turns the child's
 * outcome into a log line, which is also mailed unless the run was ended by a stop.
 */
#include "exchange/after_save_command.h"

#include "common/child_process.h"
#include "common/command_words.h"
#include "common/stop_request.h"
#include "common/text.h"
#include "exchange/exchange_notice.h"
#include "log/work_log.h"
#include "settings/settings_keys.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace vardex {
namespace {

// One day, 86400 seconds: the largest ONSAVETIMEOUT that ParseInteger accepts.
constexpr long long kLongestOnSaveSeconds = 24 * 60 * 60;

// True only for an existing regular file the process may execute, so a directory with its execute
// bit set fails the S_ISREG test.
bool IsExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Where the program would be found: the path itself when it has a slash, else the first
// executable of that name on PATH.
std::optional<std::string> FindProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return IsExecutableFile(program) ? std::optional(program) : std::nullopt;
    }
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to "/usr/bin:/bin". An empty element, such as the one between two
    // adjacent colons, is searched as the current folder, so "tool" is tried there as "./tool".
    for (const std::string& folder : Split(path ? path : "/usr/bin:/bin", ':')) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// A blank setting means the default of 600 seconds. Anything else must be an integer from 1 to
// 86400, or the result is nullopt, which AfterSaveCommandProblem reports as a problem.
std::optional<long long> TimeLimitSeconds(const SettingsStore& settings) {
    const std::string setting = settings.get(keys::OnSaveTimeout);
    const std::string_view value = Trim(setting);
    if (value.empty()) {
        return kDefaultOnSaveSeconds;
    }
    return ParseInteger(value, 1, kLongestOnSaveSeconds);
}

// What one run of the command may write into the work log: a command that floods its
// output (`yes`) must not rotate the log's history away.
class OutputBudget {
public:
    bool take(size_t bytes) {
        // A line is refused once 200 lines are taken, or when it would push the byte total past 64
        // KiB, and every refused line is counted. A refusal on bytes does not close the budget:
        // with 60 KiB taken, a 5 KiB line is left out, but a 1 KiB line after it still fits at 61
        // KiB.
        if (m_lines == kMostLoggedLines || m_bytes + bytes > kMostLoggedBytes) {
            ++m_leftOut;
            return false;
        }
        ++m_lines;
        m_bytes += bytes;
        return true;
    }
    std::uint64_t linesLeftOut() const { return m_leftOut; }

private:
    static constexpr size_t kMostLoggedLines = 200;
    static constexpr size_t kMostLoggedBytes = 64 * 1024;
    size_t m_lines = 0;
    size_t m_bytes = 0;
    std::uint64_t m_leftOut = 0;
};

// An empty result means success, and only an exit with code 0 gives it. NotStarted breaks out of
// the switch to the message carrying the outcome's error text.
std::string EndText(const ChildOutcome& outcome, long long seconds) {
    switch (outcome.end) {
        case ChildOutcome::End::Exited:
            return outcome.exitCode == 0
                       ? std::string()
                       : "Команда ONSAVE завершилась с кодом " + std::to_string(outcome.exitCode);
        case ChildOutcome::End::Signalled:
            return "Команда ONSAVE завершена сигналом " + std::to_string(outcome.signal);
        case ChildOutcome::End::TimedOut:
            return "Команда ONSAVE не завершилась за " + std::to_string(seconds) + " с и прервана";
        case ChildOutcome::End::Stopped:
            return "Команда ONSAVE прервана: программа останавливается";
        case ChildOutcome::End::NotStarted:
            break;
    }
    return "Команда ONSAVE не запущена: " + outcome.error;
}

}  // namespace

std::vector<std::string> AfterSaveCommandFor(const SettingsStore& settings,
                                             const std::string& archivePath) {
    std::vector<std::string> words = SplitCommandWords(Trim(settings.get(keys::OnSave)));
    if (!words.empty()) {
        words.push_back(archivePath);
    }
    return words;
}

// The program is checked before the time limit, so when both are wrong only the program is
// reported. An empty ONSAVE skips the program check, but ONSAVETIMEOUT is still checked.
std::optional<std::string> AfterSaveCommandProblem(const SettingsStore& settings) {
    const std::vector<std::string> words = SplitCommandWords(Trim(settings.get(keys::OnSave)));
    if (!words.empty() && !FindProgram(words[0])) {
        return "Программа команды ONSAVE не найдена или не является исполняемым файлом: " +
               words[0];
    }
    if (!TimeLimitSeconds(settings)) {
        return "ONSAVETIMEOUT должен быть целым числом секунд от 1 до " +
               std::to_string(kLongestOnSaveSeconds);
    }
    return std::nullopt;
}

void RunAfterSaveCommand(const SettingsStore& settings, int slot, const std::string& archivePath,
                         const std::string& previousArchive) {
    ChildCommand command;
    command.argv = AfterSaveCommandFor(settings, archivePath);
    if (command.argv.empty()) {
        return;
    }
    // An invalid ONSAVETIMEOUT does not stop the command here: it runs with the default of 600
    // seconds.
    const long long seconds = TimeLimitSeconds(settings).value_or(kDefaultOnSaveSeconds);
    command.timeLimit = std::chrono::seconds(seconds);
    command.environment = {{"VARDEX_ARCHIVE", archivePath},
                           {"VARDEX_SLOT", std::to_string(slot)},
                           {"VARDEX_PREVIOUS", previousArchive}};
    // A stop of the program ends the command too, rather than waiting for its time limit.
    command.stopRequested = [] { return StopRequested(); };
    // Only the program is named: the rest of the command line may carry a password.
    WriteWorkLog("Запущена команда ONSAVE: " + command.argv[0]);
    OutputBudget budget;
    const ChildOutcome outcome = RunChild(command, [&](std::string_view line) {
        if (budget.take(line.size())) {
            WriteWorkLog("ONSAVE: " + ServiceText(line));
        }
    });
    // The count of lines left out is logged once, after the child has ended, so the log shows that
    // output is missing.
    if (budget.linesLeftOut() > 0) {
        WriteWorkLog("ONSAVE: еще " + std::to_string(budget.linesLeftOut()) +
                     " строк вывода команды не записаны в журнал");
    }
    const std::string failure = EndText(outcome, seconds);
    if (failure.empty()) {
        WriteWorkLog("Команда ONSAVE завершена успешно");
        return;
    }
    WriteWorkLog(failure);
    // A stop is logged but not mailed, because it is the program's own shutdown and not a failure
    // of the command.
    if (outcome.end != ChildOutcome::End::Stopped && ErrorMailsWanted(settings)) {
        SendReport(settings, "Ошибка команды после сохранения реестра",
                   failure + " " + NoticeTime() + ". Реестр: " + archivePath, "сообщение об ошибке",
                   " по причине: ");
    }
}

}  // namespace vardex
