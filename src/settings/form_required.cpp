/*
 * Lists the controls that are empty while the other values need them, each tested under its own
 * condition in the form's order. What counts as empty depends on the field's type: empty text, an
 * unset number, or a list entry below zero.
 */
#include "settings/form_required.h"

#include "settings/form_rules.h"

#include <optional>

namespace vardex {
namespace {

bool IsEmpty(const std::string& text) {
    return text.empty();
}
bool IsEmpty(const std::optional<int>& value) {
    return !value;
}
bool IsEmpty(int listEntry) {
    return listEntry < 0;
}

}  // namespace

std::vector<std::string> RequiredFields(const SettingsForm& f) {
    std::vector<std::string> required;
    // The value is taken as auto so that each call picks the matching IsEmpty overload for its
    // field's type.
    const auto need = [&](bool needed, const auto& value, std::string control) {
        if (needed && IsEmpty(value)) {
            required.push_back(std::move(control));
        }
    };
    // Row 1 always needs a periodicity; the fields of any row are needed only when that row is
    // used.
    need(true, f.cbPeriodicity[0], "cbPeriodicity1");
    for (int row = 1; row <= keys::kSlotCount; ++row) {
        const std::size_t i = std::size_t(row - 1);
        const bool used = f.cbPeriodicity[i] != kSlotNotUsed;
        const std::string n = std::to_string(row);
        // Only the shown time column counts: a Periodic row needs its minutes, and any other used
        // row needs its time.
        if (ViewOfRow(f, row).showsMinutes) {
            need(used, f.EditPeriodMin[i], "EditPeriodMin" + n);
        } else {
            need(used, f.EditPeriodTime[i], "EditPeriodTime" + n);
        }
        need(used, f.EditReestrDir[i], "EditReestrDir" + n);
        need(used, f.EditStoragePeriod[i], "EditStoragePeriod" + n);
    }
    need(true, f.Edit3, "Edit3");
    need(true, f.Edit2, "Edit2");
    need(true, f.dbeReestrRequeryCnt, "dbeReestrRequeryCnt");
    need(true, f.ComboBox1, "ComboBox1");
    need(true, f.ComboBox2, "ComboBox2");
    need(f.ComboBox1 == kProviderCryptoPro, f.Edit4, "Edit4");
    need(f.CheckBox5, f.Edit18, "Edit18");
    need(f.CheckBox5, f.Edit20, "Edit20");

    const bool notices = f.CheckBox2 || f.CheckBox3;
    need(notices, f.Edit5, "Edit5");
    // The mail fields become required as soon as anything can send mail: Edit5 filled, CheckBox5
    // ticked, or either notice box ticked.
    const bool mail = !f.Edit5.empty() || f.CheckBox5 || notices;
    need(mail, f.Edit6, "Edit6");
    need(mail, f.Edit7, "Edit7");
    need(mail, f.Edit8, "Edit8");
    need(mail, f.Edit9, "Edit9");
    need(mail, f.MaskEdit1, "MaskEdit1");

    need(!f.Edit10.empty(), f.Edit11, "Edit11");
    // A non-empty FTP host in Edit14 makes the other four fields of its group required.
    const bool ftp = !f.Edit14.empty();
    need(ftp, f.Edit19, "Edit19");
    need(ftp, f.Edit15, "Edit15");
    need(ftp, f.Edit16, "Edit16");
    need(ftp, f.MaskEdit3, "MaskEdit3");
    return required;
}

}  // namespace vardex
