/*
 * Checks RequiredFields, which lists the form fields still to be filled, in a fixed order. An
 * empty form needs only the always-required fields, and the complete form needs none. In the
 * table, each case starts from a complete form with mail and serial emptied and shows which fields
 * one change makes required.
 */
#include "settings/form_required.h"

#include "complete_form.h"

#include <gtest/gtest.h>

#include <functional>

namespace vardex {
namespace {

using Fields = std::vector<std::string>;

TEST(FormRequiredFields, CompleteFormNeedsNothing) {
    EXPECT_EQ(RequiredFields(test::CompleteForm()), Fields{});
}

TEST(FormRequiredFields, EmptyFormMarksOnlyTheAlwaysRequiredFields) {
    // The order is fixed by the function, not alphabetical: Edit3 comes before Edit2.
    EXPECT_EQ(RequiredFields(SettingsForm{}),
              (Fields{"cbPeriodicity1", "Edit3", "Edit2", "dbeReestrRequeryCnt", "ComboBox1",
                      "ComboBox2"}));
}

TEST(FormRequiredFields, ValuesThatMakeOthersRequired) {
    const struct {
        const char* what;
        std::function<void(SettingsForm&)> change;
        Fields required;
    } cases[] = {
        {"only the error box ticked",
         [](SettingsForm& f) {
             // This case replaces the whole base form, so CheckBox3 is ticked again. Emptying the
             // six mail fields then leaves all of them required.
             f = test::CompleteForm();
             for (auto* text : {&f.Edit5, &f.Edit6, &f.Edit7, &f.Edit8, &f.Edit9, &f.MaskEdit1}) {
                 text->clear();
             }
         },
         {"Edit5", "Edit6", "Edit7", "Edit8", "Edit9", "MaskEdit1"}},
        {"success notices alone need a recipient",
         [](SettingsForm& f) { f.CheckBox2 = true; },
         {"Edit5", "Edit6", "Edit7", "Edit8", "Edit9", "MaskEdit1"}},
        {"a recipient needs the account",
         [](SettingsForm& f) { f.Edit5 = "noc@operator.ru"; },
         {"Edit6", "Edit7", "Edit8", "Edit9", "MaskEdit1"}},
        {"expiry notices",
         [](SettingsForm& f) { f.CheckBox5 = true; },
         {"Edit18", "Edit20", "Edit6", "Edit7", "Edit8", "Edit9", "MaskEdit1"}},
        {"CryptoPro", [](SettingsForm& f) { f.ComboBox1 = kProviderCryptoPro; }, {"Edit4"}},
        {"another provider", [](SettingsForm& f) { f.ComboBox1 = 1; }, {}},
        {"proxy host", [](SettingsForm& f) { f.Edit10 = "proxy"; }, {"Edit11"}},
        {"ftp host",
         [](SettingsForm& f) { f.Edit14 = "ftp"; },
         {"Edit19", "Edit15", "Edit16", "MaskEdit3"}},
        {"periodic row 2 without minutes",
         [](SettingsForm& f) {
             // ChangePeriodicity presets minutes and storage days, so both are reset to leave them
             // missing; the folder was never set.
             ChangePeriodicity(f, 2, 0);
             f.EditPeriodMin[1].reset();
             f.EditStoragePeriod[1].reset();
         },
         {"EditPeriodMin2", "EditReestrDir2", "EditStoragePeriod2"}},
        {"daily row 3 with an emptied time",
         [](SettingsForm& f) {
             // Rows 2 and 3 both get a folder and the preset time. Only row 3's time is then
             // emptied, so it alone is required.
             ChangePeriodicity(f, 2, 1);
             f.EditReestrDir[1] = "/x";
             ChangePeriodicity(f, 3, 1);
             f.EditReestrDir[2] = "/y";
             f.EditPeriodTime[2].clear();
         },
         {"EditPeriodTime3"}},
    };
    for (const auto& c : cases) {
        // Complete, with no mail and a provider that needs no serial.
        SettingsForm form = test::CompleteForm();
        // The base has error mail off, provider 2 (which needs no serial), and the mail and serial
        // fields emptied. It is asserted empty, so each case's list is exactly what its change
        // adds.
        form.CheckBox3 = false;
        form.ComboBox1 = 2;
        for (auto* text : {&form.Edit4, &form.Edit5, &form.Edit6, &form.Edit7, &form.Edit8,
                           &form.Edit9, &form.MaskEdit1}) {
            text->clear();
        }
        ASSERT_EQ(RequiredFields(form), Fields{});
        c.change(form);
        EXPECT_EQ(RequiredFields(form), c.required) << c.what;
    }
}

}  // namespace
}  // namespace vardex
