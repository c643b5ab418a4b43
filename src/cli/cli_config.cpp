#include "cli/cli_commands.h"
#include "common/clock.h"
#include "common/cp1251.h"
#include "common/files.h"
#include "common/text.h"
#include "exchange/after_save_command.h"
#include "monitor/registry_freshness.h"
#include "schedule/slot_check.h"
#include "schedule/slots.h"
#include "settings/root_settings.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "settings/settings_validation.h"
#include "settings/stored_password.h"

#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace vardex {
namespace {

constexpr const char* kConfigUsage =
    "Использование: vardex config get KEY | set KEY VALUE | set KEY - | unset KEY | check | "
    "list [--changed]\n";

bool IsPasswordKey(std::string_view key) {
    const keys::KeyInfo* info = keys::FindKey(key);
    return info && info->kind == keys::KeyKind::Password;
}

// Only keys the program knows may be written: a typo would otherwise be saved silently
// and the setting it meant would stay unchanged.
// The problem of the slot that the key belongs to, once the store holds the new value;
// nullopt for keys of no slot and for unused slots.
std::optional<SlotProblem> SlotProblemAfterChange(const SettingsStore& changed,
                                                  const std::string& key) {
    for (int slot = 1; slot <= keys::kSlotCount; ++slot) {
        for (const std::string_view base :
             {keys::Periodicity, keys::PeriodTime, keys::StoragePeriod}) {
            if (EqualsIgnoreCase(key, keys::Slot(base, slot))) {
                return IsSlotUsed(changed, slot) ? FindSlotProblem(changed, slot, Now())
                                                 : std::nullopt;
            }
        }
    }
    return std::nullopt;
}

const keys::KeyInfo* KnownKeyOrComplain(const std::string& key, Console& console) {
    const keys::KeyInfo* info = keys::FindKey(key);
    if (!info) {
        console.err << "Неизвестный параметр: " << key << "\n";
    }
    return info;
}

int Get(const std::string& key, Console& console) {
    SettingsStore store;
    LoadSettings(store);
    const std::string value = store.get(key);
    console.out << (IsPasswordKey(key) ? DecodeStoredPassword(value) : value) << "\n";
    return kExitOk;
}

int Set(const std::string& key, std::string value, Console& console) {
    const keys::KeyInfo* info = KnownKeyOrComplain(key, console);
    if (!info) {
        return kExitUsage;
    }
    if (value == "-") {
        // Secrets need not pass through the command line, where ps and history see them.
        std::getline(console.in, value);
        if (!value.empty() && value.back() == '\r') {
            value.pop_back();
        }
        // An empty input is more likely a broken pipe than a wish to delete the key.
        if (value.empty()) {
            console.err << "Стандартный ввод не дал значения параметра " << info->name
                        << ": параметр не изменён. Удалить параметр: vardex config unset "
                        << info->name << "\n";
            return kExitFailure;
        }
    }
    const std::string name(info->name);
    // A folder given as the work log means vardex.log inside it, as the settings window
    // saves it; the log could not be written to the folder's own path.
    if (name == keys::FileLog && FolderExists(value)) {
        value = WithTrailingSeparator(value) + "vardex.log";
        console.out << "Указана папка: лог будет записываться в файл " << value << "\n";
    }
    if (name == keys::VerbaDir && !value.empty() && !value.starts_with('/')) {
        // A relative folder would load libraries from wherever the program is started.
        throw std::invalid_argument(
            "Папка библиотек Verba-OW должна быть указана полным путем "
            "(от /): " +
            value);
    }
    std::string stored = value;
    if (info->kind == keys::KeyKind::Password && !value.empty()) {
        try {
            stored = EncodeStoredPassword(value);
        } catch (const Cp1251Error& e) {
            throw std::invalid_argument("Значение параметра " + name + ": " + e.what());
        }
    }
    std::optional<SlotProblem> problem;
    UpdateSettingsFile([&](SettingsStore& store) {
        SettingsStore changed = store;
        changed.set(name, stored);
        problem = SlotProblemAfterChange(changed, name);
        // A value that is itself at fault is refused; one that only leaves another key of
        // its slot unfitting is saved, since the other key may be the next to change.
        if (problem && EqualsIgnoreCase(problem->key, name)) {
            throw std::invalid_argument("Значение не сохранено: " + problem->text);
        }
        store = std::move(changed);
    });
    if (problem) {
        console.err << "Внимание: " << problem->text << "\n";
    }
    return kExitOk;
}

// The value a key's default amounts to, when the table's text names one: "4096", "5
// after saving" (a default the program fills in) or "off" for a flag.
std::string_view DefaultValueOf(const keys::KeyInfo& info) {
    if (info.kind == keys::KeyKind::Flag && info.whenAbsent == "off") {
        return "0";
    }
    const std::string_view first = info.whenAbsent.substr(0, info.whenAbsent.find(' '));
    return ParseInteger(first) ? first : std::string_view();
}

// Every key with its value (a stored password only as "***"), its default and its
// meaning; with onlyChanged, the keys whose value is set and differs from the default.
int List(bool onlyChanged, Console& console) {
    SettingsStore store;
    LoadSettings(store);
    for (const keys::KeyInfo& info : keys::AllKeys()) {
        const std::string value = store.get(info.name);
        if (onlyChanged && (value.empty() || value == DefaultValueOf(info))) {
            continue;
        }
        const bool secret = info.kind == keys::KeyKind::Password && !value.empty();
        console.out << info.name << "=" << (secret ? "***" : value)
                    << "  [по умолчанию: " << (info.whenAbsent.empty() ? "пусто" : info.whenAbsent)
                    << "] " << info.meaning << "\n";
    }
    return kExitOk;
}

int Check(Console& console) {
    SettingsStore store;
    LoadSettings(store);
    const auto findings = ValidateSettings(store);
    // The window points at the control; here the key to set is what the reader needs.
    for (const ValidationFinding& finding : findings) {
        console.out << finding.message << " (ключ " << finding.key << ")\n";
    }
    bool slotsRun = true;
    for (int slot = 1; slot <= keys::kSlotCount; ++slot) {
        if (!IsSlotUsed(store, slot)) {
            continue;
        }
        if (const auto problem = FindSlotProblem(store, slot, Now())) {
            console.out << "Строка " << slot << " расписания: " << problem->text << "\n";
            slotsRun = false;
        }
    }
    const auto commandProblem = AfterSaveCommandProblem(store);
    if (commandProblem) {
        console.out << *commandProblem << "\n";
    }
    const auto staleProblem = StaleHoursProblem(store);
    if (staleProblem) {
        console.out << *staleProblem << "\n";
    }
    // Findings of who may set what: they change nothing that runs, so they do not fail the
    // check, but an administrator must see a setting that does not count.
    const std::string rootPath = RootSettingsPathFor(SettingsFilePath());
    for (const auto& notice : {rootPath.empty() ? std::nullopt : RootSettingsProblem(rootPath),
                               IgnoredRootOnlyKeysProblem(SettingsFilePath()),
                               VerbaFolderProblem(store.get(keys::VerbaDir))}) {
        if (notice) {
            console.out << "Внимание: " << *notice << "\n";
        }
    }
    return findings.empty() && slotsRun && !commandProblem && !staleProblem ? kExitOk
                                                                            : kExitFailure;
}

}  // namespace

int RunConfigCommand(const CommandArgs& args, Console& console) {
    if (args.size() == 2 && args[0] == "get") {
        return Get(args[1], console);
    }
    if (args.size() == 3 && args[0] == "set") {
        return Set(args[1], args[2], console);
    }
    if (args.size() == 2 && args[0] == "unset") {
        return Set(args[1], "", console);
    }
    if (args.size() == 1 && args[0] == "check") {
        return Check(console);
    }
    if (!args.empty() && args[0] == "list" &&
        (args.size() == 1 || (args.size() == 2 && args[1] == "--changed"))) {
        return List(args.size() == 2, console);
    }
    console.err << kConfigUsage;
    return kExitUsage;
}

}  // namespace vardex
