/*
 * Builds the vardex(1) manual page and a bash completion script as text from the command table and
 * the settings-key table. ManualPage writes fixed sections around one .TP entry per command and
 * per key. Each table string passes through Roff, so UTF-8, backslashes, minus signs and a leading
 * dot cannot break the markup. BashCompletion writes the command and key names into a shell
 * function. For each command it takes the words to complete from the usage string through
 * SubcommandsOf and OptionsOf. Neither function keeps state, and each call rereads both tables.
 */
#include "manual/manual.h"

#include "manual/command_summaries.h"
#include "settings/settings_keys.h"

#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

namespace vardex {
namespace {

// Text safe inside man(7) markup: a backslash and a minus escaped, every character
// beyond ASCII written as its code (troff reads bytes, not UTF-8), a leading dot or
// quote kept from being read as a request.
std::string Roff(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            // The lead byte gives the sequence length: four bytes from 0xF0, three from 0xE0,
            // otherwise two. Masking with 0x7F shifted right by that length keeps the lead byte's
            // payload bits. For 0xD0 (length 2) the mask is 0x1F, which gives 0x10.
            const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            char32_t code = byte & (0x7F >> length);
            // Each continuation byte adds six bits. "Д" is D0 94, so 0x10 << 6 | 0x14 = 0x414,
            // written as \[u0414]. A sequence cut off by the end of the text stops early.
            for (size_t k = 1; k < length && i + 1 < text.size(); ++k) {
                code = (code << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
            }
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\[u%04X]", unsigned(code));
            out += escaped;
        } else if (text[i] == '\\') {
            // In troff \e prints a backslash; a bare backslash would start an escape.
            out += "\\e";
        } else if (text[i] == '-') {
            // \- is troff's minus sign, so options such as --check print as typed.
            out += "\\-";
        } else {
            out += text[i];
        }
    }
    // This matters where the text begins an output line, as the summaries and meanings do. \& is a
    // zero-width character that keeps troff from reading the dot or quote as a control character.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

// The options a command's usage names: every word that starts with "--".
std::set<std::string> OptionsOf(std::string_view usage) {
    std::set<std::string> options;
    // Each "--" starts an option that runs over letters, digits and hyphens. "status [--check |
    // --json]" gives --check and --json. The set sorts the options and drops duplicates.
    for (size_t at = usage.find("--"); at != std::string_view::npos;
         at = usage.find("--", at + 2)) {
        size_t end = at + 2;
        while (end < usage.size() &&
               (std::isalnum(static_cast<unsigned char>(usage[end])) || usage[end] == '-')) {
            ++end;
        }
        options.emplace(usage.substr(at, end - at));
        // The loop step adds 2, so the search resumes just past the option read. This way a later
        // "--" inside that option is not found again as a new option.
        at = end - 2;
    }
    return options;
}

// The second words of a command: "config get KEY | config set ..." gives get, set, ...
std::set<std::string> SubcommandsOf(const CommandSummary& command) {
    std::set<std::string> words;
    std::string_view usage = command.usage;
    for (size_t start = 0; start < usage.size();) {
        // "config get KEY | config set KEY VALUE|- | …" splits into get, set, unset, check and
        // list. "VALUE|-" has no spaces around the bar, so it is not a separator.
        size_t end = usage.find(" | ", start);
        const std::string_view part =
            usage.substr(start, end == std::string_view::npos ? usage.npos : end - start);
        std::istringstream in{std::string(part)};
        std::string first, second;
        in >> first >> second;
        // Placeholders such as FILE or АРХИВ fail the lowercase test, and so does a bracketed
        // option such as "[--slot". An alternative not starting with the command's name is skipped
        // too, such as "--json]" from the split of "status [--check | --json]".
        if (first == command.name && !second.empty() && second[0] >= 'a' && second[0] <= 'z') {
            words.insert(second);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 3;
    }
    return words;
}

// This is the kind shown after each key's meaning on the manual page. Text, and any value not
// listed, falls through to "text".
std::string KindText(keys::KeyKind kind) {
    switch (kind) {
        case keys::KeyKind::Flag:
            return "flag, 1 or 0";
        case keys::KeyKind::Number:
            return "number";
        case keys::KeyKind::Password:
            return "password, stored encoded";
        case keys::KeyKind::RunTime:
            return "written by the program";
        case keys::KeyKind::Text:
            break;
    }
    return "text";
}

}  // namespace

std::string ManualPage() {
    std::ostringstream page;
    page << ".TH VARDEX 1 \"\" \"vardex " << VARDEX_VERSION << "\" \"User Commands\"\n"
         << ".SH NAME\nvardex \\- fetches the registry of prohibited sites from the registry "
            "operator's service\n"
         << ".SH SYNOPSIS\n.B vardex\n.br\n.B vardex\n.I command\n[\\fIoptions\\fR]\n"
         << ".SH DESCRIPTION\n"
            "On a schedule, Vardex signs a small request with the operator's GOST certificate, "
            "submits it to the registry operator's SOAP service, polls for the result, saves "
            "the registry as a ZIP archive, mails and uploads it and reports by mail what "
            "happened. Without a command it runs the schedule in the foreground (as the "
            "systemd service SrvVardex does), or in a graphical session opens the tray "
            "application of vardex\\-desktop.\n"
         << ".SH COMMANDS\n";
    // One .TP paragraph per command, in table order. An empty summary is printed as "See the
    // README.".
    for (const CommandSummary& command : CommandSummaries()) {
        page << ".TP\n.B vardex " << Roff(command.usage) << "\n"
             << Roff(command.summary.empty() ? "See the README." : command.summary) << "\n";
    }
    // /INSTALL, /UNINSTALL and --version are not in the command table, so they are written here by
    // hand. BashCompletion adds the same three words on its own.
    page << ".TP\n.B vardex /INSTALL [/SILENT] \\fR|\\fB /UNINSTALL [/SILENT]\n"
            "Installs and starts, or stops and removes, the systemd service SrvVardex. On a "
            "packaged system the service shipped with the package is enabled and started.\n"
         << ".TP\n.B vardex \\-\\-version\nThe version.\n"
         << ".SH SETTINGS\n"
            "The settings file vardex.ini holds one KEY=VALUE a line (Windows\\-1251). Request "
            "slot n (1 to 3) has the keys ending in n. Change them with \\fBvardex config "
            "set\\fR; \\fBvardex config list\\fR shows them all.\n";
    // Each key shows its meaning, kind and default. An empty default is printed as the word
    // "empty" rather than left blank.
    for (const keys::KeyInfo& info : keys::AllKeys()) {
        page << ".TP\n.B " << Roff(info.name) << "\n"
             << Roff(info.meaning) << " (" << KindText(info.kind)
             << "; default: " << Roff(info.whenAbsent.empty() ? "empty" : info.whenAbsent)
             << ").\n";
    }
    page << ".SH FILES\n"
            "A portable install keeps every file in one folder: \\fBVARDEX_HOME\\fR when set, "
            "else the executable's folder. An executable in /usr/bin or /usr/local/bin "
            "without VARDEX_HOME uses:\n"
            ".TP\n.I /etc/vardex/vardex.ini\nThe settings; root and the group vardex may change "
            "them, all but the keys of root.ini.\n"
            ".TP\n.I /etc/vardex/root.ini\nONSAVE, REMOTETOOL, VERBADIR, FILELOG and METRICSFILE, "
            "which run a program, load a library or name a file the program writes: only root "
            "sets them (\\fBsudo vardex config set\\fR), and only this file, root's alone to "
            "write, counts for them.\n"
            ".TP\n.I /etc/vardex/certs\nThe computer's certificate store.\n"
            ".TP\n.I /var/lib/vardex\nThe program's state: error.log, vardex.status, "
            "vardex.startfail, vardex.cycles.\n"
            ".TP\n.I /var/log/vardex\nThe work log, when FILELOG points there.\n"
         << ".SH ENVIRONMENT\n"
            ".TP\n.B VARDEX_HOME\nThe folder of every file of a portable install.\n"
            ".TP\n.B VARDEX_VERBA_DIR\nThe folder of the Verba\\-OW libraries (before VERBADIR "
            "and the system's search).\n"
         << ".SH EXIT STATUS\n"
            "0 on success, 1 on failure, 2 on a usage error; memo and update\\-check exit 3 "
            "when something new is waiting. fetch exits 0 only when an archive was saved. "
            "status \\-\\-check exits as a monitoring plugin: 0 OK, 1 WARNING, 2 CRITICAL, "
            "3 UNKNOWN.\n"
         << ".SH EXAMPLES\n"
            ".nf\nvardex config set EMAIL noc@example.ru\n"
            "vardex config set SMTPPassword \\-   # the password from standard input\n"
            "vardex config check\nvardex fetch\n"
            "vardex diff /srv/registry/R_1.zip /srv/registry/R_2.zip\n"
            "systemctl enable \\-\\-now SrvVardex\n.fi\n"
         << ".SH SEE ALSO\n.BR systemctl (1),\n.BR journalctl (1)\n";
    return page.str();
}

std::string BashCompletion() {
    std::ostringstream script;
    std::string commands;
    for (const CommandSummary& command : CommandSummaries()) {
        commands += std::string(commands.empty() ? "" : " ") + std::string(command.name);
    }
    std::string keyNames;
    for (const keys::KeyInfo& info : keys::AllKeys()) {
        keyNames += std::string(keyNames.empty() ? "" : " ") + std::string(info.name);
    }
    // The generated function completes the first word from the command names plus --version,
    // /INSTALL and /UNINSTALL. For later words it switches on the command in COMP_WORDS[1].
    script << "# bash completion for vardex; made by the program from its own tables\n"
           << "_vardex() {\n"
           << "    local cur=${COMP_WORDS[COMP_CWORD]} command=${COMP_WORDS[1]}\n"
           << "    local keys=\"" << keyNames << "\"\n"
           << "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
           << "        COMPREPLY=($(compgen -W \"" << commands
           << " --version /INSTALL /UNINSTALL\" -- \"$cur\"))\n"
           << "        return\n    fi\n"
           << "    case $command in\n";
    // Each command's branch offers its sorted subcommands followed by its sorted options. For
    // config the words are "check get list set unset --changed".
    for (const CommandSummary& command : CommandSummaries()) {
        std::string words;
        for (const std::string& word : SubcommandsOf(command)) {
            words += (words.empty() ? "" : " ") + word;
        }
        for (const std::string& option : OptionsOf(command.usage)) {
            words += (words.empty() ? "" : " ") + option;
        }
        script << "    " << command.name << ")\n";
        // For config only, the word after get, set or unset completes from the settings key names.
        if (command.name == "config") {
            script << "        if [ \"$COMP_CWORD\" -eq 3 ] && [[ ${COMP_WORDS[2]} == "
                      "@(get|set|unset) ]]; then\n"
                   << "            COMPREPLY=($(compgen -W \"$keys\" -- \"$cur\"))\n"
                   << "            return\n        fi\n";
        }
        // Words are offered for the second word or for any word starting with "-". When nothing
        // matches, control leaves the case for file-name completion, so archive and folder
        // arguments still complete.
        script << "        if [[ $cur == -* ]] || [ \"$COMP_CWORD\" -eq 2 ]; then\n"
               << "            COMPREPLY=($(compgen -W \"" << words << "\" -- \"$cur\"))\n"
               << "            [ ${#COMPREPLY[@]} -gt 0 ] && return\n"
               << "        fi\n"
               << "        ;;\n";
    }
    script << "    esac\n"
           << "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           << "}\n"
           << "complete -F _vardex vardex\n";
    return script.str();
}

}  // namespace vardex
