/*
 * Checks the update server for a newer program version and downloads the update package, keeping
 * it only when its SHA-256 matches the digest published next to it. Both entry points derive every
 * address from UpdateBaseAddress, so a missing or non-https UPDATEURL stops them before any
 * request. Each builds an UpdateClient from the proxy and CA file settings. The download fetches
 * and parses the published digest first, then streams the package through a size cap, the digest
 * and a PendingFile, committing the file only after the digests agree. UpdateNoticeBody and
 * MailUpdateNotice turn an UpdateOffer into a mail sent through SendCheckMail.
 */
#include "update/update_check.h"

#include "common/files.h"
#include "common/product.h"
#include "exchange/exchange_notice.h"
#include "exchange/service_http_client.h"
#include "log/work_log.h"
#include "settings/settings_keys.h"
#include "update/check_mail.h"
#include "update/package_digest.h"
#include "common/program_version.h"
#include "update/update_client.h"
#include "update/update_location.h"

#include <stdexcept>

namespace vardex {
namespace {

// Caps bound the memory held for the two text answers; the package cap is 512 MiB, that is
// 536870912 bytes, on disk.
constexpr size_t kVersionAnswerLimit = 4096;
constexpr size_t kDigestAnswerLimit = 4096;
constexpr size_t kPackageLimit = size_t(512) * 1024 * 1024;

// A new client is built on each call, so it always carries the settings as they are at that
// moment.
UpdateClient ClientFor(const SettingsStore& settings, const CurlTimeouts& timeouts) {
    return UpdateClient(ReadProxySettings(settings), settings.get(keys::CaFile), timeouts);
}

}  // namespace

UpdateOffer CheckForUpdate(const SettingsStore& settings, const CurlTimeouts& timeouts) {
    const std::string base = UpdateBaseAddress(settings);
    UpdateClient client = ClientFor(settings, timeouts);
    UpdateOffer offer;
    // getText stops at 4096 bytes, so a larger answer throws before any comparison is made.
    offer.latestVersion = client.getText(LatestVersionAddress(base), kVersionAnswerLimit);
    // This literal answer is turned into a failure instead of being compared as a version.
    if (offer.latestVersion == "NOT_FOUND") {
        throw std::runtime_error("NOT_FOUND");
    }
    offer.runningVersion = RunningVersion();
    // Only a strictly greater server value sets newer; equal versions leave it false.
    offer.newer = VersionValue(offer.runningVersion) < VersionValue(offer.latestVersion);
    return offer;
}

std::string DownloadUpdatePackage(const SettingsStore& settings, const std::string& folder,
                                  const CurlTimeouts& timeouts) {
    const std::string base = UpdateBaseAddress(settings);
    UpdateClient client = ClientFor(settings, timeouts);
    // The digest is fetched and validated before the package, so a malformed digest file fails
    // without downloading up to 512 MiB.
    const std::string published =
        PublishedDigest(client.getText(PackageDigestAddress(base), kDigestAnswerLimit));

    EnsureFolder(folder);
    // Writes go through PendingFile, and only the commit at the end makes them the named package;
    // per the header, a mismatch leaves any existing file of that name as it was.
    PendingFile file(folder + "/" + kUpdatePackageName);
    Sha256Digest digest;
    size_t received = 0;
    client.get(PackageAddress(base), [&](std::string_view piece) {
        // The count is updated before hashing and writing, so the piece that crosses 512 MiB is
        // neither hashed nor written; the throw aborts the transfer through UpdateClient::onBody
        // and is rethrown by get.
        received += piece.size();
        if (received > kPackageLimit) {
            throw std::runtime_error("Пакет обновления слишком велик (больше " +
                                     std::to_string(kPackageLimit) + " байт)");
        }
        digest.add(piece);
        file.write(piece);
    });
    // finishHex is called once, after the whole body has arrived; the digest takes no more data
    // after this.
    const std::string actual = digest.finishHex();
    // Both sides are lower-case hex, from finishHex and from PublishedDigest, so plain string
    // equality is enough.
    if (actual != published) {
        throw std::runtime_error(
            "Контрольная сумма загруженного файла не совпадает с опубликованной (SHA-256 "
            "файла " +
            actual + ", опубликована " + published + "); файл не сохранен");
    }
    // Any throw before this line leaves the package uncommitted.
    file.commit();
    return file.path();
}

// Lines end in CRLF throughout, like the memo notice body.
std::string UpdateNoticeBody(const UpdateOffer& offer) {
    return "Доступна новая версия ПП \"ОВАК - Обмен данными по запрещенным сайтам\"!\r\n"
           "Версия программы: " +
           offer.latestVersion +
           "\r\n"
           "Ваша версия: " +
           offer.runningVersion +
           "\r\n"
           "\r\n"
           "===============\r\n"
           "Использование устаревшей версии может привести к некорректной работе программы "
           "или некорректной загрузки реестра!\r\n"
           "===============\r\n"
           "\r\n"
           "Для обновления программы выполните действия, описанные ниже.\r\n"
           "\r\n"
           "Если программу установлена как приложение:\r\n"
           "Откройте окно программы и нажмите на красную кнопку в правом верхнем углу.\r\n"
           "В появившемся окне согласитесь с проведением обновления: программа загрузит "
           "пакет обновления, сверит его контрольную сумму с опубликованной и откроет его; "
           "распакуйте пакет в папку, где установлена программа, заменив ее файлы.\r\n"
           "\r\n"
           "Если программа установлена как служба:\r\n"
           "1. Остановите службу.\r\n"
           "2. Загрузите пакет обновления командой \"vardex update-check --download "
           "КАТАЛОГ\" (пакет сохраняется, только если его контрольная сумма совпадает с "
           "опубликованной) или запустите программу vardex в графическом сеансе и нажмите "
           "красную кнопку в правом верхнем углу.\r\n"
           "3. Распакуйте пакет обновления в папку, где установлена программа (по умолчанию "
           "/opt/vardex), заменив ее файлы\r\n"
           "\r\n"
           "После установки обновления запустите программу или службу вручную.\r\n"
           "\r\n"
           "Если у Вас возникли какие-либо вопросы по работе программы, рекомендуем "
           "обратиться в отдел технической поддержки по номеру: " +
           std::string(kSupportPhone) + " или на электронную почту " + kSupportEmail;
}

void MailUpdateNotice(const SettingsStore& settings, const UpdateOffer& offer,
                      const SendMailFunction& sendMail) {
    const std::string recipient = settings.get(keys::Email);
    // The mail is sent whatever the error-mail settings say; SendCheckMail's result, empty on
    // success, is passed on as the reason.
    LogMailOutcome(
        recipient, "сообщение о необходимости провести обновление", " по причине: ",
        SendCheckMail(sendMail, recipient, kUpdateNoticeSubject, UpdateNoticeBody(offer)));
}

}  // namespace vardex
