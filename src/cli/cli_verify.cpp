/*
 * Implements verify. It checks a registry archive's signature against the trust built from the
 * settings, prints what is known of the signer, and ends with the verdict line. Only a verified
 * signature gives kExitOk; an unverified one and any thrown error both give kExitFailure.
 */
#include "cli/cli_commands.h"
#include "common/date_time.h"
#include "exchange/registry_signature.h"
#include "settings/settings_file.h"

#include <ostream>

namespace vardex {
namespace {

constexpr const char* kUsage = "Использование: vardex verify АРХИВ";

// Converts Unix seconds from the signer's data to the local display time.
std::string Moment(std::int64_t seconds) {
    return FormatDisplayTime(UnixSecondsToLocal(seconds));
}

void PrintSigner(const SignerFacts& signer, std::ostream& out) {
    out << "Подписавший: " << signer.organisation << "\n";
    // The common name is printed only when it differs from the organisation.
    if (!signer.commonName.empty() && signer.commonName != signer.organisation) {
        out << "Владелец сертификата: " << signer.commonName << "\n";
    }
    out << "ОГРН: " << (signer.ogrn.empty() ? "не указан" : signer.ogrn) << "\n";
    out << "ИНН: " << (signer.inn.empty() ? "не указан" : signer.inn) << "\n";
    out << "Серийный номер сертификата: " << signer.serial << "\n";
    out << "Сертификат действует: с " << Moment(signer.notBefore) << " по "
        << Moment(signer.notAfter) << "\n";
    out << "Время подписи: "
        << (signer.signingTime ? Moment(*signer.signingTime) : std::string("не указано")) << "\n";
    out << "Алгоритм: " << signer.algorithm << "\n";
}

}  // namespace

int RunVerifyCommand(const CommandArgs& args, Console& console) {
    // Requires exactly one non-empty path; a word starting with "--" is taken for an option and
    // refused.
    if (args.size() != 1 || args[0].empty() || args[0].starts_with("--")) {
        console.err << kUsage << "\n";
        return kExitUsage;
    }
    try {
        SettingsStore settings;
        LoadSettings(settings);
        const SignatureVerdict verdict =
            VerifyRegistryArchive(args[0], RegistrySignatureTrust(settings));
        if (verdict.signer) {
            PrintSigner(*verdict.signer, console.out);
        }
        // Shows the moment the certificates were judged at, but only when the signature carries no
        // signing time of its own.
        if (verdict.judgedAt && !verdict.signer->signingTime) {
            console.out << "Сертификаты проверены на момент выгрузки реестра: "
                        << Moment(*verdict.judgedAt) << "\n";
        }
        console.out << SignatureVerdictLine(verdict) << "\n";
        // Details are printed either way, but the exit code follows only verdict.verified.
        return verdict.verified ? kExitOk : kExitFailure;
    } catch (const std::exception& e) {
        console.err << "Ошибка: " << e.what() << "\n";
        return kExitFailure;
    }
}

}  // namespace vardex
