/*
 * Saves the settings window into the settings file inside one UpdateSettingsFile call. It first
 * notes the two check flags and collects the numbers of rows the user did not touch. SaveForm then
 * writes the whole form, and KeepOutOfRangeValues puts back any file value that its field only
 * showed clamped. Opening and saving the window therefore does not rewrite such a value. The
 * autostart update and the form validation follow after the file is written.
 */
#include "controller/window_save.h"

#include "common/text.h"
#include "settings/autostart.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

#include <algorithm>
#include <vector>

namespace vardex {
namespace {

// A number of vardex.ini that the window shows brought into its field's range.
struct RangedValue {
    std::string key;
    std::string stored;
    int minimum;
    int maximum;
    // The value the field holds, compared with the clamped stored value.
    std::optional<int> shown;
};

std::vector<RangedValue> UneditedRangedValues(const SettingsStore& store, const SettingsForm& form,
                                              const std::set<std::string>& edited) {
    const auto untouched = [&](const char* control, int row) {
        // Edited controls are named with their row, as "EditPeriodMin2".
        return edited.count(control + std::to_string(row)) == 0;
    };
    std::vector<RangedValue> values;
    for (int row = 1; row <= keys::kSlotCount; ++row) {
        const std::size_t i = std::size_t(row - 1);
        // A changed periodicity counts as editing the row, so none of its numbers are kept.
        if (!untouched("cbPeriodicity", row)) {
            continue;
        }
        // Minutes are kept only when the form shows the row as periodic.
        if (form.cbPeriodicity[i] == int(Periodicity::Periodic) &&
            untouched("EditPeriodMin", row)) {
            const std::string key = keys::Slot(keys::PeriodTime, row);
            values.push_back(
                {key, store.get(key), kPeriodMinutesMin, kPeriodMinutesMax, form.EditPeriodMin[i]});
        }
        if (untouched("EditStoragePeriod", row)) {
            const std::string key = keys::Slot(keys::StoragePeriod, row);
            values.push_back({key, store.get(key), 0, kStorageDaysMax, form.EditStoragePeriod[i]});
        }
    }
    return values;
}

// Puts back the file's value where the field shows that value brought into the range.
void KeepOutOfRangeValues(const std::vector<RangedValue>& values, SettingsStore& store) {
    for (const RangedValue& value : values) {
        const std::optional<long long> stored = ParseInteger(Trim(value.stored));
        // Say the range is 1 to 60 and the file holds "90". A field showing 60 gets "90" back, but
        // a field showing 45 keeps 45. An unparsable stored value stays as SaveForm wrote it.
        if (stored && (*stored < value.minimum || *stored > value.maximum) &&
            value.shown == std::clamp<long long>(*stored, value.minimum, value.maximum)) {
            store.set(value.key, value.stored);
        }
    }
}

}  // namespace

WindowSaveResult SaveFromWindow(const SettingsForm& form, const std::string& settingsPath,
                                const std::string& executablePath,
                                const std::set<std::string>& editedControls) {
    WindowSaveResult result;
    UpdateSettingsFile(
        [&](SettingsStore& store) {
            // Read before SaveForm so the result can report whether either check was switched.
            const std::string memoCheck = store.get(keys::JottingCheck);
            const std::string updateCheck = store.get(keys::UpdateCheck);
            const std::vector<RangedValue> kept = UneditedRangedValues(store, form, editedControls);
            SaveForm(form, store);
            KeepOutOfRangeValues(kept, store);
            result.memoCheckChanged = store.get(keys::JottingCheck) != memoCheck;
            result.updateCheckChanged = store.get(keys::UpdateCheck) != updateCheck;
        },
        settingsPath);
    UpdateAutostart(form.CheckBox7, executablePath);
    // Validation runs after the save and only reports what it finds; the save has already happened
    // either way.
    result.finding = ValidateForm(form);
    return result;
}

}  // namespace vardex
