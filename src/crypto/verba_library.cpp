/*
 * Finds, loads and keeps open shared libraries that callers name in DLL style, mapping each name
 * to a "lib<name>.so" file that is looked for only in absolute folders. ProcessVerbaLibraries
 * hands out one VerbaLibraries per configured folder. Each instance caches handles and failure
 * texts under its recursive mutex, so Open, Version and Symbol load on demand and later calls
 * reuse the handle. EnsurePki loads the PKI library once, resolves its whole function table in
 * TDLLProcs order and keeps the outcome for later calls and for ErrorText. Versions are packed as
 * four 16-bit fields into one 64-bit number.
 */
#include "crypto/verba_library.h"

#include "common/files.h"
#include "common/text.h"
#include "log/work_log.h"

#include <dlfcn.h>
#include <link.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace vardex {
namespace {

constexpr const char* kPkiLibrary = "VPKI1.DLL";

// The order must match TDLLProcs exactly: DllProcName indexes this array by the enumerator's
// value, so an entry added in only one of the two lists maps every later function to the wrong
// symbol.
constexpr std::array<const char*, kDllProcCount> kProcNames{
    "AddCRL",
    "AddCertificate",
    "AllocMem",
    "DecryptAndVerifyFile",
    "DecryptAndVerifyMem",
    "DecryptFile",
    "DecryptMem",
    "EncryptFile",
    "EncryptMem",
    "EncryptedInfoFile",
    "EncryptedInfoMem",
    "FindCert",
    "FreeCert",
    "FreeCertId",
    "FreeDecryptResult",
    "FreeEncryptedInfoResult",
    "FreeFindResult",
    "FreeMem",
    "FreeSignedInfoResult",
    "FreeVerifyResult",
    "GenRandom",
    "GetErrorText",
    "HashFile",
    "HashMem",
    "Initialize",
    "InitializeEx",
    "Match",
    "ParseCert",
    "SetAuthData",
    "ShowCertificate",
    "SignAndEncryptFile",
    "SignAndEncryptMem",
    "SignFile",
    "SignMem",
    "SignedInfoFile",
    "SignedInfoMem",
    "Uninitialize",
    "VerifyAndSignFile",
    "VerifyAndSignMem",
    "VerifyFile",
    "VerifyMem",
    "UpdateCRLs",
    "VerifyCert",
    "ImportMem",
    "ImportFile",
    "ExportMem",
    "ExportFile",
    "DetachSignMem",
    "DetachSignFile",
    "AttachSignMem",
    "AttachSignFile",
};

// dlerror gives null when no error is pending; returning "" then keeps a std::string from being
// built from a null pointer.
std::string DlError() {
    const char* error = dlerror();
    return error ? error : "";
}

// The file a loaded library came from, symbolic links resolved.
std::string LoadedFilePath(void* handle) {
    // l_name is the path the loader used. canonical resolves links such as "libvpki1.so" ->
    // "libvpki1.so.6.1.2.42", so VersionFromFileName can read the version from the real file. If
    // resolving fails, the unresolved name is returned.
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) {
        return {};
    }
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(map->l_name, error);
    return error ? std::string(map->l_name) : resolved.string();
}

// Written by SetVerbaFolderSetting and read by ProcessVerbaLibraries on every call, so a changed
// setting applies to the next lookup.
std::mutex g_settingMutex;
std::string g_folderSetting;

std::mutex g_warningMutex;
VerbaWarningHandler g_warningHandler;

}  // namespace

// Lowercased ASCII, one trailing ".dll" dropped: "VPKI1.DLL" -> "vpki1" -> "libvpki1.so". A name
// without ".dll" only gets the prefix and suffix.
std::string VerbaLibraryFileName(std::string_view dllName) {
    std::string name = ToLowerAscii(dllName);
    if (name.ends_with(".dll")) {
        name.resize(name.size() - 4);
    }
    return "lib" + name + ".so";
}

std::optional<std::uint64_t> ParseVerbaVersion(std::string_view text) {
    const std::vector<std::string> parts = Split(text, '.');
    // More than four parts, such as "1.2.3.4.5", give none, and so does an empty list of parts.
    if (parts.empty() || parts.size() > 4) {
        return std::nullopt;
    }
    std::uint64_t version = 0;
    // The loop always runs four times so that absent parts shift in as zeros: "6.1" packs as 6<<48
    // | 1<<32, which is 0x0006000100000000.
    for (size_t i = 0; i < 4; ++i) {
        std::uint64_t part = 0;
        if (i < parts.size()) {
            const auto number = ParseInteger(parts[i], 0, 65535);
            // A part with a leading sign is refused here whatever ParseInteger accepts. An empty
            // part, as in "6..1", fails too.
            if (!number || parts[i].empty() || parts[i][0] == '+' || parts[i][0] == '-') {
                return std::nullopt;
            }
            part = static_cast<std::uint64_t>(*number);
        }
        version = (version << 16) | part;
    }
    return version;
}

std::optional<std::uint64_t> VersionFromFileName(std::string_view path) {
    const std::string name = FileNameOf(std::string(path));
    const size_t suffix = name.find(".so.");
    if (suffix == std::string::npos) {
        return std::nullopt;
    }
    return ParseVerbaVersion(std::string_view(name).substr(suffix + 4));
}

std::string VerbaVersionText(std::uint64_t version) {
    return std::to_string(version >> 48) + "." + std::to_string((version >> 32) & 0xFFFF) + "." +
           std::to_string((version >> 16) & 0xFFFF) + "." + std::to_string(version & 0xFFFF);
}

std::string ConfiguredVerbaFolder(const std::string& settingsValue) {
    const char* variable = std::getenv("VARDEX_VERBA_DIR");
    // An environment variable that is set but empty does not count, so the settings value is used
    // then.
    if (variable && *variable) {
        return variable;
    }
    return std::string(Trim(settingsValue));
}

std::string DllProcName(TDLLProcs proc) {
    // No range check: proc must be a real enumerator. For example, fnSignMem is index 33, which
    // gives "SignMem" and so "VCERT_SignMem".
    return std::string("VCERT_") + kProcNames[static_cast<size_t>(proc)];
}

namespace {

// The order here is the search order, because FindLibraryFile takes the first folder that holds
// the file. add drops anything not starting with '/': empty or relative entries, comment lines and
// "include" lines of the .conf files. Duplicates stay, at the cost of a repeated check.
std::vector<std::string> LibrarySearchFolders(const std::string& configured) {
    std::vector<std::string> folders;
    const auto add = [&](const std::string& folder) {
        if (folder.starts_with('/')) {
            folders.push_back(WithTrailingSeparator(folder));
        }
    };
    add(configured);
    if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
        for (const std::string& folder : Split(path, ':')) {
            add(folder);
        }
    }
    // Where the system's loader looks after its cache: the configured library folders
    // (the libraries' installer adds its own there), then the default ones.
    std::error_code error;
    // The error_code overloads make a missing folder, or a failed step, end the loop instead of
    // throwing. Files are read in whatever order the directory listing gives.
    for (auto it = std::filesystem::directory_iterator("/etc/ld.so.conf.d", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (it->path().extension() != ".conf") {
            continue;
        }
        std::ifstream conf(it->path());
        for (std::string line; std::getline(conf, line);) {
            add(std::string(Trim(line)));
        }
    }
    for (const char* folder :
         {"/usr/local/lib", "/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64",
          "/usr/lib64", "/lib", "/usr/lib"}) {
        add(folder);
    }
    return folders;
}

}  // namespace

// Each folder already ends with a separator, so plain concatenation forms the path.
std::string FindLibraryFile(const std::string& configured, const std::string& file) {
    for (const std::string& folder : LibrarySearchFolders(configured)) {
        if (FileExists(folder + file)) {
            return folder + file;
        }
    }
    return {};
}

VerbaLibraries::VerbaLibraries(std::string folder) : m_folder(std::move(folder)) {}

// The caller must hold m_mutex. The cache key is the derived file name, so "VPKI1.DLL" and
// "vpki1.dll" share one handle. Only successes are cached, so a failed library is searched for
// again on the next call.
void* VerbaLibraries::OpenLocked(std::string_view dllName, std::string* error) {
    const std::string file = VerbaLibraryFileName(dllName);
    if (const auto found = m_handles.find(file); found != m_handles.end()) {
        return found->second;
    }
    // Every reference is bound at once, also when only the version is wanted: a library
    // with a missing component then counts as missing instead of ending the process at
    // its first call.
    constexpr int kFlags = RTLD_NOW | RTLD_LOCAL;
    void* handle = nullptr;
    std::string problem;
    // An empty folder passes this test and means the system folders only.
    if (!m_folder.empty() && !std::filesystem::path(m_folder).is_absolute()) {
        // The folder names code to be loaded: a relative one would depend on the current
        // folder of whoever starts the program.
        problem = "каталог библиотек \"" + m_folder + "\" задан не полным путем";
    } else {
        // Found by the program itself and loaded by its full path: the loader's own search
        // would take an empty or relative entry of LD_LIBRARY_PATH for the current folder.
        const std::string path = FindLibraryFile(m_folder, file);
        if (path.empty()) {
            problem = file + ": библиотека не найдена";
        } else {
            handle = dlopen(path.c_str(), kFlags);
            if (!handle) {
                problem = DlError();
            }
        }
    }
    // Success clears an earlier failure text, so LoadProblem then reports none; a failure
    // overwrites it with the latest text.
    if (handle) {
        m_handles.emplace(file, handle);
        m_problems.erase(file);
    } else {
        m_problems[file] = problem;
        if (error) {
            *error = problem;
        }
    }
    return handle;
}

void* VerbaLibraries::Open(std::string_view dllName) {
    std::lock_guard lock(m_mutex);
    return OpenLocked(dllName, nullptr);
}

std::optional<std::uint64_t> VerbaLibraries::Version(std::string_view dllName) {
    void* handle = Open(dllName);
    if (!handle) {
        return std::nullopt;
    }
    // When the exported function exists, its text decides. A null or unparsable text gives none,
    // with no fallback to the file name.
    if (auto function =
            reinterpret_cast<VerbaLibraryVersionFn>(dlsym(handle, kVerbaVersionFunction))) {
        const char* text = function();
        return text ? ParseVerbaVersion(text) : std::nullopt;
    }
    return VersionFromFileName(LoadedFilePath(handle));
}

std::optional<std::uint64_t> VerbaLibraries::CheckedPkiVersion() {
    std::lock_guard lock(m_mutex);
    return m_checkedPkiVersion;
}

void VerbaLibraries::SetCheckedPkiVersion(std::uint64_t version) {
    std::lock_guard lock(m_mutex);
    m_checkedPkiVersion = version;
}

// Only the first call tries to load. Once the state has left NotTried, later calls just map the
// stored state to a code and never retry.
VerbaCode VerbaLibraries::EnsurePki() {
    std::lock_guard lock(m_mutex);
    if (m_pkiState == VerbaLoadState::NotTried) {
        void* handle = OpenLocked(kPkiLibrary, &m_pkiProblem);
        if (!handle) {
            m_pkiState = VerbaLoadState::LibraryMissing;
        } else {
            m_pkiState = VerbaLoadState::Loaded;
            // Stops at the first missing symbol and records its full name for ErrorText. Pki reads
            // m_procs with no lock and no state check, so callers must get 0 from EnsurePki before
            // they use it.
            for (int i = 0; i < kDllProcCount; ++i) {
                const std::string name = DllProcName(static_cast<TDLLProcs>(i));
                m_procs[i] = dlsym(handle, name.c_str());
                if (!m_procs[i]) {
                    m_pkiState = VerbaLoadState::FunctionMissing;
                    m_pkiProblem = name;
                    break;
                }
            }
        }
    }
    switch (m_pkiState) {
        case VerbaLoadState::Loaded:
            return 0;
        case VerbaLoadState::FunctionMissing:
            return verba_loader::FunctionMissing;
        // Only LibraryMissing reaches here, because the block above always moves the state out of
        // NotTried.
        default:
            return verba_loader::LibraryMissing;
    }
}

VerbaLoadState VerbaLibraries::PkiState() {
    std::lock_guard lock(m_mutex);
    return m_pkiState;
}

// The name is normalised as in OpenLocked, so any spelling of the DLL name finds its entry. The
// result is empty both after a successful load and when no load was tried.
std::string VerbaLibraries::LoadProblem(std::string_view dllName) {
    std::lock_guard lock(m_mutex);
    const auto found = m_problems.find(VerbaLibraryFileName(dllName));
    return found == m_problems.end() ? std::string() : found->second;
}

void* VerbaLibraries::Symbol(std::string_view dllName, const char* function) {
    // dlsym runs after Open has released the lock. The handle stays valid because no library is
    // ever closed.
    void* handle = Open(dllName);
    return handle ? dlsym(handle, function) : nullptr;
}

// The loader's own texts are used only when the code matches the stored state. A library that is
// loaded and returns -1 or -2 itself gets its own text.
std::string VerbaLibraries::ErrorText(VerbaCode code) {
    const std::string library = VerbaLibraryFileName(kPkiLibrary);
    std::lock_guard lock(m_mutex);
    if (code == verba_loader::LibraryMissing && m_pkiState == VerbaLoadState::LibraryMissing) {
        return "Не найдена библиотека " + library + " или один из ее компонентов" +
               (m_pkiProblem.empty() ? "" : ": " + m_pkiProblem);
    }
    if (code == verba_loader::FunctionMissing && m_pkiState == VerbaLoadState::FunctionMissing) {
        return "В библиотеке " + library + " отсутствует функция " + m_pkiProblem;
    }
    if (m_pkiState == VerbaLoadState::Loaded) {
        // The last byte is forced to NUL so a fill that has no terminator cannot read past the
        // array. A nonzero return or an all-blank text falls through to the generic message.
        std::array<char, 1024> buffer{};
        const auto getText = Pki<VCERT_GetErrorTextFn>(TDLLProcs::fnGetErrorText);
        if (getText(code, buffer.data(), buffer.size()) == 0) {
            buffer.back() = '\0';
            const std::string_view text = Trim(buffer.data());
            if (!text.empty()) {
                return std::string(text);
            }
        }
    }
    return "Неизвестная ошибка";
}

// The folder is read under g_settingMutex, and that lock is released before the map's own lock is
// taken, so the two are never held together. The reference returned stays valid because entries
// are never erased, unique_ptr keeps each address fixed, and the map is never destroyed.
VerbaLibraries& ProcessVerbaLibraries() {
    static std::mutex mutex;
    // Never destroyed: a library once loaded stays for the life of the process.
    static auto* byFolder = new std::map<std::string, std::unique_ptr<VerbaLibraries>>;
    std::string folder;
    {
        std::lock_guard lock(g_settingMutex);
        folder = ConfiguredVerbaFolder(g_folderSetting);
    }
    std::lock_guard lock(mutex);
    std::unique_ptr<VerbaLibraries>& libraries = (*byFolder)[folder];
    if (!libraries) {
        libraries = std::make_unique<VerbaLibraries>(folder);
    }
    return *libraries;
}

void SetVerbaFolderSetting(const std::string& value) {
    std::lock_guard lock(g_settingMutex);
    g_folderSetting = value;
}

void SetVerbaWarningHandler(VerbaWarningHandler handler) {
    std::lock_guard lock(g_warningMutex);
    g_warningHandler = std::move(handler);
}

// The handler is copied under the lock and called outside it, so a slow handler, or one that calls
// SetVerbaWarningHandler, does not hold or deadlock on g_warningMutex.
void ShowVerbaWarning(const std::string& text) {
    VerbaWarningHandler handler;
    {
        std::lock_guard lock(g_warningMutex);
        handler = g_warningHandler;
    }
    if (handler) {
        handler(text);
    } else {
        WriteWorkLog(text);
    }
}

}  // namespace vardex
