/*
 * Checks a store for the values the program cannot run without and returns one finding per
 * problem. Each finding carries a message, the settings window control to point at and the key
 * concerned. The checks run in a fixed order, so findings always come out in that order, and an
 * empty vector means every check passed. For the slot keys, only the first used slot missing each
 * of time, folder and storage period is reported, so correcting it may reveal the next one. Mail
 * settings are required whenever anything would send mail, and with ALIVE and MAILERR absent that
 * is always.
 */
#include "settings/settings_validation.h"

#include "settings/settings_keys.h"
#include "settings/slots.h"
#include "settings/stored_password.h"

#include <string_view>

namespace vardex {
namespace {

std::string Required(std::string_view parameter) {
    return "Значение параметра \"" + std::string(parameter) + "\" не может быть пустым";
}

// The first used slot whose key is empty, or 0.
int FirstUsedSlotMissing(const SettingsStore& store, std::string_view base) {
    // Slots are checked in order 1..3, and a slot that IsSlotUsed rejects is skipped even when its
    // keys are empty.
    for (int slot = 1; slot <= keys::kSlotCount; ++slot) {
        if (IsSlotUsed(store, slot) && store.get(keys::Slot(base, slot)).empty()) {
            return slot;
        }
    }
    return 0;
}

}  // namespace

std::vector<ValidationFinding> ValidateSettings(const SettingsStore& s) {
    std::vector<ValidationFinding> findings;
    // key may be a view of a temporary string returned by keys::Slot, so it is copied into the
    // finding before the call ends.
    const auto add = [&](std::string message, std::string field, std::string_view key) {
        findings.push_back({std::move(message), std::move(field), std::string(key)});
    };
    const auto empty = [&](std::string_view key) { return s.get(key).empty(); };
    // on and off compare with exactly "1" and "0", so an absent key is neither. An absent
    // CERTCHECK skips the certificate checks, while an absent ALIVE still counts as mailing.
    const auto on = [&](std::string_view key) { return s.get(key) == "1"; };
    const auto off = [&](std::string_view key) { return s.get(key) == "0"; };
    // SKZI_TYPE and START_TYPE use 0 for none chosen, so 0 fails the check just as absence does.
    const auto emptyOrZero = [&](std::string_view key) { return empty(key) || off(key); };
    const std::string_view slotRows = "Основные - Параметры запросов на получение реестров";

    // The first slot row must always be in use, even when slots 2 or 3 are.
    if (!IsSlotUsed(s, 1)) {
        add("Первая строка в группе \"" + std::string(slotRows) + "\" не может быть пустой",
            "cbPeriodicity1", keys::Slot(keys::Periodicity, 1));
    }
    if (const int slot = FirstUsedSlotMissing(s, keys::PeriodTime)) {
        // Periodicity 0 takes minutes in a field of its own, so for slot 2 the finding names
        // EditPeriodMin2 rather than EditPeriodTime2.
        const bool minutes = s.get(keys::Slot(keys::Periodicity, slot)) == "0";
        add(Required(std::string(slotRows) + " - Время"),
            (minutes ? "EditPeriodMin" : "EditPeriodTime") + std::to_string(slot),
            keys::Slot(keys::PeriodTime, slot));
    }
    if (const int slot = FirstUsedSlotMissing(s, keys::ReestrDir)) {
        add(Required(std::string(slotRows) + " - Каталог для реестров"),
            "EditReestrDir" + std::to_string(slot), keys::Slot(keys::ReestrDir, slot));
    }
    if (const int slot = FirstUsedSlotMissing(s, keys::StoragePeriod)) {
        add(Required(std::string(slotRows) + " - Хранить"),
            "EditStoragePeriod" + std::to_string(slot), keys::Slot(keys::StoragePeriod, slot));
    }
    if (empty(keys::FileLog)) {
        add(Required("Основные - Файл лога"), "Edit3", keys::FileLog);
    }
    if (empty(keys::TimeoutZ)) {
        add(Required("Основные - Период проверки готовности реестра"), "Edit2", keys::TimeoutZ);
    }
    if (emptyOrZero(keys::SkziType)) {
        add(Required("Сертификат - Тип криптографии"), "ComboBox1", keys::SkziType);
    }
    if (s.get(keys::SkziType) == "1" && empty(keys::CertSn)) {
        add("При типе криптографии=\"КриптоПро CSP\" значение параметра \"Сертификат - "
            "Серийный номер сертификата\" не может быть пустым",
            "Edit4", keys::CertSn);
    }
    // A proxy needs only its port; login and password stay optional.
    if (!empty(keys::ProxyServer) && empty(keys::ProxyPort)) {
        add(Required("Прокси-сервер - Прокси порт"), "Edit11", keys::ProxyPort);
    }
    if (on(keys::CertCheck) && empty(keys::CertTime)) {
        add(Required("Сертификат - Уведомления - количество дней"), "Edit18", keys::CertTime);
    }
    if (on(keys::CertCheck) && empty(keys::CertMail)) {
        add(Required("Сертификат - Уведомления - e-mail назначения"), "Edit20", keys::CertMail);
    }
    if (empty(keys::RequeryCnt)) {
        add(Required("Дополнительные - При неудачных попытках повторять запрос готовности "
                     "реестра"),
            "dbeReestrRequeryCnt", keys::RequeryCnt);
    }
    if (emptyOrZero(keys::StartType)) {
        add(Required("Тип запуска"), "ComboBox2", keys::StartType);
    }
    // Every cycle mails its errors unless MAILERR is "0" and its success unless ALIVE is
    // "0": a file without these keys sends both.
    const bool cycleMails = !off(keys::Alive) || !off(keys::MailErr);
    // Besides cycle mail, a notice recipient or the certificate check also needs a mail server, so
    // sender, host, port, login and password are all required then.
    const bool mailNeeded = cycleMails || !empty(keys::Email) || on(keys::CertCheck);
    if (mailNeeded) {
        if (empty(keys::FromMail)) {
            add(Required("Сообщения - E-mail источник (откуда)"), "Edit6", keys::FromMail);
        }
        if (empty(keys::SmtpHost)) {
            add(Required("Сообщения - SMTP-хост"), "Edit7", keys::SmtpHost);
        }
        if (empty(keys::SmtpPort)) {
            add(Required("Сообщения - SMTP-порт"), "Edit8", keys::SmtpPort);
        }
        if (empty(keys::SmtpAccount)) {
            add(Required("Сообщения - SMTP-логин"), "Edit9", keys::SmtpAccount);
        }
        // The stored password is encoded, so it is decoded before the emptiness test; one that
        // decodes to empty counts as missing.
        if (DecodeStoredPassword(s.get(keys::SmtpPassword)).empty()) {
            add(Required("Сообщения - SMTP-пароль"), "MaskEdit1", keys::SmtpPassword);
        }
    }
    // Only cycle mail needs EMAIL; the certificate check sends to CERTMAIL instead.
    if (cycleMails && empty(keys::Email)) {
        add(Required("Сообщения - E-mail назначения (для сообщений)"), "Edit5", keys::Email);
    }
    // An empty FTP host means no upload, so the other FTP fields are checked only when a host is
    // set.
    if (!empty(keys::FtpServer)) {
        if (empty(keys::FtpDir)) {
            add(Required("FTP-сервер - Путь на FTP-сервере"), "Edit19", keys::FtpDir);
        }
        if (empty(keys::FtpPort)) {
            add(Required("FTP-сервер - Порт"), "Edit15", keys::FtpPort);
        }
        if (empty(keys::FtpUserName)) {
            add(Required("FTP-сервер - Логин"), "Edit16", keys::FtpUserName);
        }
        if (DecodeStoredPassword(s.get(keys::FtpPassword)).empty()) {
            add(Required("FTP-сервер - Пароль"), "MaskEdit3", keys::FtpPassword);
        }
    }
    return findings;
}

}  // namespace vardex
