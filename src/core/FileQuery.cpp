// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/FileQuery.h"

#include <limits>
#include <utility>

#include "platform/Utf.h"

namespace korvix::core {

// One leading dot is stripped, so ".doc" and "doc" both pass. "." alone leaves nothing and fails,
// as does "t;xt".
bool IsPlainExtension(const std::string& extension) {
    const std::string bare = !extension.empty() && extension[0] == '.' ? extension.substr(1) : extension;
    return !bare.empty() && bare.find_first_of("\\/:*?\"<>|;[]{}()+^$") == std::string::npos;
}

bool BuildQueryCriteria(const FileQuery& query, std::vector<SearchCriteria>& out, std::string& error) {
    out.clear();
    SearchCriteria c;
    // An empty name becomes "*", which matches every name.
    c.nameMask = query.name.empty() ? u"*" : Utf8ToUtf16(query.name);
    if (!query.types.empty()) {
        std::u16string mask;
        for (const std::string& type : query.types) {
            if (!IsPlainExtension(type)) {
                error = "not a plain extension: " + type;
                return false;
            }
            if (!mask.empty()) mask += u';';
            // Each type gets a leading dot and the types are joined by ';', so {"txt", ".doc"}
            // gives ".txt;.doc". The length is checked only once the whole mask is built.
            mask += Utf8ToUtf16(type[0] == '.' ? type : "." + type);
        }
        if (mask.size() > SearchCriteria::kMaxTypeMaskLength) {
            error = "too many extensions";
            return false;
        }
        c.criteria |= kCriteriaType;
        c.typeMask = std::move(mask);
    }
    if (query.modifiedAfter || query.modifiedBefore) {
        // A missing lower bound becomes 1, so a time of 0 still fails. A missing upper bound
        // becomes the largest value.
        uint64_t after = query.modifiedAfter.value_or(1);
        uint64_t before = query.modifiedBefore.value_or(std::numeric_limits<uint64_t>::max());
        if (after > before) std::swap(after, before);  // a range given backwards
        // A time of 0 means unknown; "before" is strict.
        if (before <= 1) {
            // With before at 0 or 1, the inclusive upper bound before - 1 would fall below the
            // lowest time allowed.
            error = "--modified-before: no file can be modified that early";
            return false;
        }
        c.criteria |= kCriteriaDate;
        c.dateField = kDateModified;
        c.dateFrom = after == 0 ? 1 : after;
        // The strict "before" becomes an inclusive bound, so before = 100 gives dateTo = 99. With
        // no upper bound given, the largest value stays as it is.
        c.dateTo = query.modifiedBefore ? before - 1 : before;
    }
    // A record holds one size mode. With both bounds, this record takes the lower one and a second
    // record below takes the upper, so the range 10..100 becomes two records.
    if (query.minSize) {
        c.criteria |= kCriteriaSize;
        c.sizeMode = kSizeBiggerThan;
        c.sizeLimit = *query.minSize;
    } else if (query.maxSize) {
        c.criteria |= kCriteriaSize;
        c.sizeMode = kSizeSmallerThan;
        c.sizeLimit = *query.maxSize;
    }
    // Types and dates were checked above, so a failure here is laid to the name mask.
    if (!CompileSearchCriteria(c)) {
        error = "--name: a mask of at most 259 characters without \\ / : \" < > |";
        return false;
    }
    out.push_back(std::move(c));
    if (query.minSize && query.maxSize) {
        SearchCriteria upper;
        upper.criteria = kCriteriaSize;
        upper.sizeMode = kSizeSmallerThan;
        upper.sizeLimit = *query.maxSize;
        (void)CompileSearchCriteria(upper);
        out.push_back(std::move(upper));
    }
    return true;
}

}  // namespace korvix::core
