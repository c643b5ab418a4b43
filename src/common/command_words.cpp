/*
 * Splits a command string into argv-style words in one pass. The pass tracks whether a word is
 * open and which quote character, if any, is active.
 */
#include "common/command_words.h"

namespace vardex {

std::vector<std::string> SplitCommandWords(std::string_view command) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            // A quote opens a word even if nothing lies between the quotes, so "" yields one empty
            // word.
            quote = c;
            inWord = true;
        } else if (c == '\\' && i + 1 < command.size()) {
            // A backslash as the very last character fails this test and is kept as a plain
            // character by the final branch.
            word += command[++i];
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace vardex
