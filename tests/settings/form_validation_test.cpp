/*
 * Tests ValidateForm, which takes a SettingsForm and returns either nothing or one finding that
 * holds the exact message to show and the name of the control to focus. The table test starts each
 * case from test::CompleteForm(), which must pass on its own, breaks one thing and checks both
 * message and control. The order test starts from an empty form and repairs one finding at a time,
 * which pins down the sequence in which findings are reported. The last test checks that optional
 * groups demand nothing while their host is empty.
 */
#include "settings/form_validation.h"

#include "complete_form.h"

#include <gtest/gtest.h>

#include <functional>

namespace vardex {
namespace {

// Expected text for an empty required parameter; the parameter is named by its group path joined
// with " - ", as kRows + " - Время" shows.
std::string Required(const std::string& parameter) {
    return "Значение параметра \"" + parameter + "\" не может быть пустым";
}

// Caption of the request-rows group; findings for the three rows put it before the field's own
// name.
const std::string kRows = "Основные - Параметры запросов на получение реестров";

// The table below relies on this: if the complete form already had a finding, every case would
// report that finding instead of its own.
TEST(FormValidation, CompleteFormPasses) {
    EXPECT_EQ(ValidateForm(test::CompleteForm()), std::nullopt);
}

// Row controls are numbered from 1 while the arrays index from 0, so a change to EditPeriodMin[1]
// is reported as "EditPeriodMin2".
TEST(FormValidation, FindingAndControlToFocus) {
    const struct {
        const char* what;
        std::function<void(SettingsForm&)> change;
        std::string message;
        const char* control;
    } cases[] = {
        {"no first row", [](SettingsForm& f) { ClearRow(f, 1); },
         "Первая строка в группе \"" + kRows + "\" не может быть пустой", "cbPeriodicity1"},
        {"periodic row 2 without minutes",
         [](SettingsForm& f) {
             // Periodicity 0 reads a row's time from its minutes field, so resetting
             // EditPeriodMin[1] empties row 2's time; a folder is given so the minutes are what
             // the row lacks.
             ChangePeriodicity(f, 2, 0);
             f.EditPeriodMin[1].reset();
             f.EditReestrDir[1] = "/x";
         },
         Required(kRows + " - Время"), "EditPeriodMin2"},
        {"daily row without folder", [](SettingsForm& f) { f.EditReestrDir[0].clear(); },
         Required(kRows + " - Каталог для реестров"), "EditReestrDir1"},
        {"row without storage days", [](SettingsForm& f) { f.EditStoragePeriod[0].reset(); },
         Required(kRows + " - Хранить"), "EditStoragePeriod1"},
        {"no provider", [](SettingsForm& f) { f.ComboBox1 = -1; },
         Required("Сертификат - Тип криптографии"), "ComboBox1"},
        {"proxy without port", [](SettingsForm& f) { f.Edit10 = "proxy"; },
         Required("Прокси-сервер - Прокси порт"), "Edit11"},
        {"expiry notices without days",
         [](SettingsForm& f) {
             // Turning expiry notices on and naming a recipient leaves the day count, in Edit18,
             // as the one missing field.
             f.CheckBox5 = true;
             f.Edit20 = "pki@operator.ru";
         },
         Required("Сертификат - Уведомления - количество дней"), "Edit18"},
        {"no run type", [](SettingsForm& f) { f.ComboBox2 = -1; }, Required("Тип запуска"),
         "ComboBox2"},
        {"no SMTP password", [](SettingsForm& f) { f.MaskEdit1.clear(); },
         Required("Сообщения - SMTP-пароль"), "MaskEdit1"},
        {"error notices without recipient", [](SettingsForm& f) { f.Edit5.clear(); },
         Required("Сообщения - E-mail назначения (для сообщений)"), "Edit5"},
        {"ftp without password",
         [](SettingsForm& f) {
             // Edit14 is the FTP host; host, folder, port and user are all given so that the
             // password in MaskEdit3 is what remains missing.
             f.Edit14 = "ftp";
             f.Edit19 = "/in";
             f.Edit15 = "21";
             f.Edit16 = "upload";
         },
         Required("FTP-сервер - Пароль"), "MaskEdit3"},
    };
    // Each case gets a fresh copy, so changes from earlier cases never pile up.
    for (const auto& c : cases) {
        SettingsForm form = test::CompleteForm();
        c.change(form);
        const auto finding = ValidateForm(form);
        // ASSERT ends the test here, because the next lines dereference the finding.
        ASSERT_TRUE(finding) << c.what;
        EXPECT_EQ(finding->message, c.message) << c.what;
        EXPECT_EQ(finding->control, c.control) << c.what;
    }
}

// Rows 2 and 3, the provider, expiry notices and the FTP host are set first so that the fields
// they make required enter the list of steps.
TEST(FormValidation, FirstFindingInTheWindowsOrderWins) {
    // Each step removes the finding reported so far; the next one must come up.
    SettingsForm form;
    // The times are emptied after the periodicity changes, so row 2 (periodicity 1, time in
    // EditPeriodTime) and row 3 (periodicity 0, time in EditPeriodMin) both report missing times.
    ChangePeriodicity(form, 2, 1);
    ChangePeriodicity(form, 3, 0);
    form.EditPeriodTime[1].clear();
    form.EditPeriodMin[2].reset();
    form.ComboBox1 = kProviderCryptoPro;
    form.CheckBox5 = true;
    form.Edit14 = "ftp";
    // Each pair is the control that must be reported now and the change that satisfies it; the
    // list order is the order ValidateForm checks fields in, with all row times before any row
    // folder.
    const std::vector<std::pair<const char*, std::function<void(SettingsForm&)>>> steps = {
        {"cbPeriodicity1",
         [](SettingsForm& f) {
             f.cbPeriodicity[0] = 1;
             f.EditPeriodTime[0] = "08:00";
         }},
        {"EditPeriodTime2", [](SettingsForm& f) { f.EditPeriodTime[1] = "09:00"; }},
        {"EditPeriodMin3", [](SettingsForm& f) { f.EditPeriodMin[2] = 60; }},
        {"EditReestrDir1",
         [](SettingsForm& f) {
             // All three folders are filled at once, so EditReestrDir1 is the only folder finding
             // that comes up.
             f.EditReestrDir = {"/a", "/b", "/c"};
         }},
        {"EditStoragePeriod1",
         [](SettingsForm& f) {
             f.EditStoragePeriod = {1, 2, 3};
         }},
        {"Edit3", [](SettingsForm& f) { f.Edit3 = "/var/log/vardex.log"; }},
        {"Edit2", [](SettingsForm& f) { f.Edit2 = "1"; }},
        {"Edit4", [](SettingsForm& f) { f.Edit4 = "01"; }},
        {"Edit18", [](SettingsForm& f) { f.Edit18 = "30"; }},
        {"Edit20", [](SettingsForm& f) { f.Edit20 = "pki@operator.ru"; }},
        {"dbeReestrRequeryCnt", [](SettingsForm& f) { f.dbeReestrRequeryCnt = "0"; }},
        {"ComboBox2", [](SettingsForm& f) { f.ComboBox2 = 0; }},
        {"Edit6", [](SettingsForm& f) { f.Edit6 = "a@b"; }},
        {"Edit7", [](SettingsForm& f) { f.Edit7 = "smtp"; }},
        {"Edit8", [](SettingsForm& f) { f.Edit8 = "25"; }},
        {"Edit9", [](SettingsForm& f) { f.Edit9 = "login"; }},
        {"MaskEdit1", [](SettingsForm& f) { f.MaskEdit1 = "pw"; }},
        {"Edit19", [](SettingsForm& f) { f.Edit19 = "/in"; }},
        {"Edit15", [](SettingsForm& f) { f.Edit15 = "21"; }},
        {"Edit16", [](SettingsForm& f) { f.Edit16 = "upload"; }},
        {"MaskEdit3", [](SettingsForm& f) { f.MaskEdit3 = "pw"; }},
    };
    // Check first, then repair; after the last repair the form must pass with no finding at all.
    for (const auto& [control, fix] : steps) {
        const auto finding = ValidateForm(form);
        ASSERT_TRUE(finding) << control;
        EXPECT_EQ(finding->control, control);
        fix(form);
    }
    EXPECT_EQ(ValidateForm(form), std::nullopt);
}

// CompleteForm leaves the proxy and FTP hosts empty; a port and a folder are filled in while user
// and password stay empty, and still nothing is required.
TEST(FormValidation, EmptyHostsNeedNothingOfTheirGroups) {
    SettingsForm form = test::CompleteForm();
    form.Edit11 = "3128";
    form.Edit19 = "/in";
    EXPECT_EQ(ValidateForm(form), std::nullopt);
}

}  // namespace
}  // namespace vardex
