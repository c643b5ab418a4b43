#include "lists/public_suffix.h"

#include <libpsl.h>

namespace vardex {

bool IsPublicSuffix(const std::string& asciiName) {
    if (asciiName.find('.') == std::string::npos) {
        return true;  // a top-level domain, also one the list does not know yet
    }
    static const psl_ctx_t* const list = psl_latest(nullptr);
    // Without the implicit "*" rule, under which every unknown name would be a suffix.
    return list && psl_is_public_suffix2(list, asciiName.c_str(),
                                         PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

}  // namespace vardex
