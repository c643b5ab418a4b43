#pragma once

#include "settings/form_rules.h"
#include "settings/settings_form.h"

namespace vardex::test {

// A form that needs nothing more: row 1 daily, CryptoPro with its serial, error notices
// with a complete mail account, run as an application.
inline SettingsForm CompleteForm() {
    SettingsForm form;
    ChangePeriodicity(form, 1, 1);
    form.EditPeriodTime[0] = "10:00";
    form.EditReestrDir[0] = "/srv/reestr";
    form.Edit2 = "2";
    form.Edit3 = "/var/log/vardex/vardex.log";
    form.ComboBox1 = kProviderCryptoPro;
    form.Edit4 = "0123ABCD";
    form.dbeReestrRequeryCnt = "5";
    form.ComboBox2 = 0;
    form.CheckBox3 = true;
    form.Edit5 = "noc@operator.ru";
    form.Edit6 = "vardex@operator.ru";
    form.Edit7 = "mail.operator.ru";
    form.Edit8 = "25";
    form.Edit9 = "vardex";
    form.MaskEdit1 = "secret";
    return form;
}

}  // namespace vardex::test
