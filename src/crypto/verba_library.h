#pragma once

#include "crypto/verba_abi.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vardex {

// "WBOTHO.DLL" -> "libwbotho.so": the name under which a Verba-OW library is looked for.
std::string VerbaLibraryFileName(std::string_view dllName);

// A version "a.b.c.d" as one number, major in the highest 16 bits; none unless it has
// one to four numbers of 0..65535 (missing ones count as 0).
std::optional<std::uint64_t> ParseVerbaVersion(std::string_view text);
// The version that a library's file name carries after ".so.": "libwbotho.so.6.1.2.42".
std::optional<std::uint64_t> VersionFromFileName(std::string_view path);
std::string VerbaVersionText(std::uint64_t version);

// The full path of a library file: in the configured folder when that is absolute, else in
// the absolute folders of LD_LIBRARY_PATH, of /etc/ld.so.conf.d and the system's library
// folders; never in a relative folder or the current one. Empty when none holds it.
std::string FindLibraryFile(const std::string& configured, const std::string& file);

// The folder that VARDEX_VERBA_DIR names, else the settings key's value; empty when
// neither is set.
std::string ConfiguredVerbaFolder(const std::string& settingsValue);

// What happens when libvpki1.so is first used.
enum class VerbaLoadState { NotTried, Loaded, LibraryMissing, FunctionMissing };

// Codes a library call gives instead of calling when libvpki1.so is not usable.
namespace verba_loader {
inline constexpr VerbaCode LibraryMissing = static_cast<VerbaCode>(-1);
inline constexpr VerbaCode FunctionMissing = static_cast<VerbaCode>(-2);
}  // namespace verba_loader

// The functions of libvpki1.so, looked up in this order; each name is "VCERT_" and the
// enumeration member's name without its "fn".
enum class TDLLProcs {
    fnAddCRL,
    fnAddCertificate,
    fnAllocMem,
    fnDecryptAndVerifyFile,
    fnDecryptAndVerifyMem,
    fnDecryptFile,
    fnDecryptMem,
    fnEncryptFile,
    fnEncryptMem,
    fnEncryptedInfoFile,
    fnEncryptedInfoMem,
    fnFindCert,
    fnFreeCert,
    fnFreeCertId,
    fnFreeDecryptResult,
    fnFreeEncryptedInfoResult,
    fnFreeFindResult,
    fnFreeMem,
    fnFreeSignedInfoResult,
    fnFreeVerifyResult,
    fnGenRandom,
    fnGetErrorText,
    fnHashFile,
    fnHashMem,
    fnInitialize,
    fnInitializeEx,
    fnMatch,
    fnParseCert,
    fnSetAuthData,
    fnShowCertificate,
    fnSignAndEncryptFile,
    fnSignAndEncryptMem,
    fnSignFile,
    fnSignMem,
    fnSignedInfoFile,
    fnSignedInfoMem,
    fnUninitialize,
    fnVerifyAndSignFile,
    fnVerifyAndSignMem,
    fnVerifyFile,
    fnVerifyMem,
    fnUpdateCRLs,
    fnVerifyCert,
    fnImportMem,
    fnImportFile,
    fnExportMem,
    fnExportFile,
    fnDetachSignMem,
    fnDetachSignFile,
    fnAttachSignMem,
    fnAttachSignFile,
};
inline constexpr int kDllProcCount = 51;
// "VCERT_SignMem" for fnSignMem.
std::string DllProcName(TDLLProcs proc);

// The Verba-OW libraries of one process: found in the configured folder (an absolute
// path) and then by the system's library search, never in the current folder; loaded
// once and never unloaded. Safe to use from several threads.
class VerbaLibraries {
public:
    // `folder` empty: the system's search only. A relative folder is refused: nothing is
    // loaded from it and the libraries count as missing.
    explicit VerbaLibraries(std::string folder);
    VerbaLibraries(const VerbaLibraries&) = delete;
    VerbaLibraries& operator=(const VerbaLibraries&) = delete;

    const std::string& folder() const { return m_folder; }

    // The library's version, from its exported version function, else from the
    // version its file name carries; none when the library is missing or tells none.
    std::optional<std::uint64_t> Version(std::string_view dllName);

    // The libvpki1.so version of the last presence check that passed; none until one
    // passed.
    std::optional<std::uint64_t> CheckedPkiVersion();
    void SetCheckedPkiVersion(std::uint64_t version);

    // Loads libvpki1.so and all its TDLLProcs at the first call; 0 when usable,
    // otherwise the loader code.
    VerbaCode EnsurePki();
    VerbaLoadState PkiState();
    template <typename Fn>
    Fn Pki(TDLLProcs proc) {
        return reinterpret_cast<Fn>(m_procs[static_cast<int>(proc)]);
    }

    // Why the library could not be loaded the last time it was tried; empty when it was.
    std::string LoadProblem(std::string_view dllName);

    // A function of any library, loaded on demand; null when the library or the
    // function is missing.
    void* Symbol(std::string_view dllName, const char* function);

    // The text of an error code: the loader's own for its codes, otherwise the
    // library's (trimmed), "Неизвестная ошибка" when the library gives none.
    std::string ErrorText(VerbaCode code);

private:
    void* Open(std::string_view dllName);
    void* OpenLocked(std::string_view dllName, std::string* error);

    std::string m_folder;
    std::recursive_mutex m_mutex;
    std::map<std::string, void*, std::less<>> m_handles;
    std::map<std::string, std::string, std::less<>> m_problems;
    std::optional<std::uint64_t> m_checkedPkiVersion;
    VerbaLoadState m_pkiState = VerbaLoadState::NotTried;
    std::string m_pkiProblem;  // the system's text, or the missing function's name
    void* m_procs[kDllProcCount] = {};
};

// The libraries of the program in the folder configured now (VARDEX_VERBA_DIR, else the
// settings key): one set per folder for the life of the process, so that a changed
// folder takes effect at the next use while what was loaded stays loaded.
VerbaLibraries& ProcessVerbaLibraries();
// The settings key's value, as the identity step reads it.
void SetVerbaFolderSetting(const std::string& value);

// Where a warning about the installed libraries goes: the work log unless the desktop
// application shows it in a window.
using VerbaWarningHandler = std::function<void(const std::string& text)>;
void SetVerbaWarningHandler(VerbaWarningHandler handler);
void ShowVerbaWarning(const std::string& text);

}  // namespace vardex
