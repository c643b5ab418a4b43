#pragma once

#include "find/lookup_query.h"
#include "registry/registry_archive.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vardex {

// Why an entry blocks a query: the kind of match as a support desk reads it ("домен",
// "маска домена *.example.com", "URL", "адрес в подсети 10.0.0.0/8", ...) and the
// entry's value that matched, as the registry wrote it.
struct LookupMatch {
    std::string kind;
    std::string value;
};

// An entry that blocks one of the queries.
struct LookupHit {
    size_t query = 0;  // its index among the queries
    std::string id;
    std::string includeTime;
    std::string entryType;  // as the registry writes it
    std::string blockType;
    std::string decisionDate;
    std::string decisionNumber;
    std::string decisionOrg;
    std::vector<LookupMatch> matches;
};

// Reads the archive's dump once and returns every entry that blocks one of the queries,
// as filtering equipment would block it: a name matches entries whose domain is the name,
// masks covering it and entries whose URLs have that host; a URL matches its own entry
// (host case and a default port aside) and what its host matches; an address matches
// entries listing it or a subnet holding it; a subnet matches what overlaps it. Names are
// compared in their ASCII form. nullopt when stopRequested, polled at every entry, says
// so. Throws DumpError for an archive that cannot be read. `alongside` gets the dump's
// bytes as they unpack (RegistryArchive::readDump).
std::optional<std::vector<LookupHit>> FindInRegistry(
    const std::string& archivePath, const std::vector<LookupQuery>& queries,
    const std::function<bool()>& stopRequested = {}, const DumpBytesReader& alongside = {});

}  // namespace vardex
