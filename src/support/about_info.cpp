/*
 * Builds the about box's values. The version line joins the running version with the build date;
 * the other fields view string literals or product constants, so only versionLine owns its text
 * and the rest stay valid for the whole run.
 */
#include "support/about_info.h"

#include "common/product.h"
#include "common/program_version.h"

namespace vardex {

AboutInfo ReadAboutInfo() {
    AboutInfo info;
    info.versionLine =
        "Версия программы: " + RunningVersion() + " от " + std::string(VARDEX_BUILD_DATE);
    info.makerName = "Команда разработчиков Vardex";
    info.makerSite = "https://vardex.example";
    info.supportPhone = kSupportPhone;
    info.supportEmail = kSupportEmail;
    info.salesEmail = "sales@vardex.example";
    info.links = {
        {"- сайт Роскомнадзора", "https://rkn.gov.ru"},
        {"- Единый реестр запрещенных сайтов", "https://eais.rkn.gov.ru"},
        {"- сервис для загрузки реестров", "https://vigruzki.rkn.gov.ru"},
        {"Актуальная версия документации:",
         "http://vigruzki.rkn.gov.ru/docs/description_for_operators_actual.pdf"},
    };
    return info;
}

}  // namespace vardex
