#include "service/service_unit.h"

#include "common/files.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace vardex {
namespace {

// systemd reads a unit file as UTF-8 and refuses the whole file at a byte sequence
// that is not: strict UTF-8, without overlong forms and surrogates.
bool IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = (unsigned char)text[i];
        size_t length = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = (unsigned char)text[i + k];
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// The path as a message can show it: bytes that are not UTF-8 become "?".
std::string ShownPath(const std::string& path) {
    if (IsUtf8(path)) {
        return path;
    }
    std::string shown;
    for (char c : path) {
        shown += (unsigned char)c < 0x80 ? c : '?';
    }
    return shown;
}

void CheckUnitPath(const std::string& path) {
    if (!IsUtf8(path)) {
        throw UnitPathError("Путь " + ShownPath(path) +
                            " нельзя записать в описание службы systemd: в нём есть байты, "
                            "которые не являются текстом UTF-8; переименуйте папку или файл");
    }
    const bool bad = std::any_of(path.begin(), path.end(), [](char c) {
        return c == '"' || c == '\'' || c == '\\' || (unsigned char)c < 0x20 || c == 0x7f;
    });
    if (path.empty() || path[0] != '/' || bad) {
        throw UnitPathError("Путь " + path +
                            " нельзя записать в описание службы systemd: нужен полный путь "
                            "без кавычек, обратной косой черты и управляющих символов");
    }
}

std::string DoublePercents(const std::string& path) {
    std::string text;
    for (char c : path) {
        text += c == '%' ? "%%" : std::string(1, c);
    }
    return text;
}

// "/a/./b/../c/" -> "/a/c", so that a folder in /tmp is seen as such; the root stays "/".
std::string NormalFolder(const std::string& folder) {
    std::string path = std::filesystem::path(folder).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Writable "/" would undo the whole read-only sandbox of the service.
void CheckNotRoot(const std::string& folder) {
    if (folder == "/") {
        throw UnitPathError(
            "Корневую папку / нельзя открыть службе для записи: служба смогла бы менять всю "
            "систему; программе и архивам нужны отдельные папки");
    }
}

bool IsWithin(const std::string& path, std::string_view folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

bool AnyWithin(const std::vector<std::string>& paths,
               std::initializer_list<std::string_view> folders) {
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
        return std::any_of(folders.begin(), folders.end(),
                           [&](std::string_view folder) { return IsWithin(path, folder); });
    });
}

}  // namespace

std::string UnitExecPath(const std::string& exePath) {
    CheckUnitPath(exePath);
    const std::string text = DoublePercents(exePath);
    return text.find(' ') == std::string::npos ? text : "\"" + text + "\"";
}

std::string ServiceUnitText(const std::string& exePath, const std::string& description,
                            const std::vector<std::string>& writableFolders) {
    const std::string execStart = UnitExecPath(exePath);

    std::vector<std::string> folders{NormalFolder(FolderOf(exePath))};
    CheckNotRoot(folders.front());
    for (const std::string& folder : writableFolders) {
        if (folder.empty()) {
            continue;
        }
        CheckUnitPath(folder);
        const std::string normal = NormalFolder(folder);
        CheckNotRoot(normal);
        if (std::find(folders.begin(), folders.end(), normal) == folders.end()) {
            folders.push_back(normal);
        }
    }

    // A service that cannot start (no certificate yet, a bad setting) is tried again
    // every few minutes for as long as it takes, so that it picks up the certificate an
    // administrator imports later; systemd itself never gives up on it
    // (StartLimitIntervalSec=0), and the program reports each run of failures once.
    // The runtime folder keeps the single-instance lock where only the service can write.
    std::string text = "[Unit]\nDescription=" + DoublePercents(description) +
                       "\nAfter=network-online.target\nWants=network-online.target\n"
                       "StartLimitIntervalSec=0\n\n"
                       "[Service]\nType=notify\nExecStart=" +
                       execStart + "\nRestart=on-failure\nRestartSec=" + kRestartPause +
                       "\nNotifyAccess=main\n"
                       "RuntimeDirectory=vardex\nRuntimeDirectoryMode=0700\n"
                       "NoNewPrivileges=yes\nProtectSystem=full\n";
    // The "-" lets the service start while a folder is still missing.
    for (const std::string& folder : folders) {
        text += "ReadWritePaths=\"-" + DoublePercents(folder) + "\"\n";
    }
    // A private /tmp would hide the archives from everyone else; a read-only home
    // would refuse writes to the folders there.
    if (!AnyWithin(folders, {"/tmp", "/var/tmp"})) {
        text += "PrivateTmp=yes\n";
    }
    if (!AnyWithin(folders, {"/home", "/root", "/run/user"})) {
        text += "ProtectHome=read-only\n";
    }
    text += "\n[Install]\nWantedBy=multi-user.target\n";
    return text;
}

}  // namespace vardex
