// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/filter/SearchCriteria.h"

#include <utility>

#include "search/filter/MaskSyntax.h"

namespace korvix {

// Fills the defaults, then the filter, then the type pattern (always built, even when the type
// rule is off), and only then tests the name mask; the record is changed even when the answer is
// false.
bool CompileSearchCriteria(SearchCriteria& c) {
    if (c.nameMask.empty()) c.nameMask.assign(1, u'*');  // not = u"*": GCC 12 warns wrongly (-Wrestrict)
    // Equal bounds are left as they are and give a one-instant range.
    if (c.dateFrom > c.dateTo) std::swap(c.dateFrom, c.dateTo);
    // With encrypted files included, the filter accepts everything; otherwise it is built from
    // kAttrEncrypted, and NodeMatchesCriteria rejects the nodes it accepts.
    c.encryptedFilter = CFileAttributeFilter(c.includeEncrypted ? CFileAttributeFilter::kAcceptAll : kAttrEncrypted);
    c.typePattern = TypeMaskPattern(c.typeMask);
    // On failure the name pattern is reset to an empty one, which matches nothing, so every node
    // then fails NodeMatchesCriteria.
    if (c.nameMask.size() > SearchCriteria::kMaxNameMaskLength || !IsAcceptableMask(c.nameMask)) {
        c.namePattern = NamePattern();
        return false;
    }
    c.namePattern = NamePattern(c.nameMask, c.caseSensitive, false, NamePattern::kSearchMode);
    // The type pattern's validity counts only when the type rule applies.
    return c.namePattern.IsValid() && (!(c.criteria & kCriteriaType) || c.typePattern.IsValid());
}

bool SizeRuleHolds(const IFileProperties& file, uint32_t sizeMode, uint64_t limit) {
    if (!(file.GetValidFields() & kValidSize)) return false;
    const uint64_t size = file.GetSize();
    switch (sizeMode) {
        // Both comparisons include the limit, so a file of exactly `limit` bytes passes either
        // mode; any other mode fails.
        case kSizeSmallerThan: return size <= limit;
        case kSizeBiggerThan: return size >= limit;
        default: return false;
    }
}

bool DateRuleHolds(const IFileProperties& file, uint32_t dateField, uint64_t from, uint64_t to) {
    const int valid = file.GetValidFields();
    uint64_t time = 0;
    // dateField is one value, not a set of bits: a value with two bits set matches no case and
    // fails.
    switch (dateField) {
        case kDateModified:
            if (!(valid & kValidModificationTime)) return false;
            time = file.GetModificationTime();
            break;
        case kDateCreated:
            if (!(valid & kValidCreationTime)) return false;
            time = file.GetCreationTime();
            break;
        case kDateAccessed:
            if (!(valid & kValidAccessTime)) return false;
            time = file.GetAccessTime();
            break;
        default: return false;
    }
    return time >= from && time <= to;
}

bool NodeMatchesCriteria(const CFileNode& node, const SearchCriteria& c) {
    const IFileProperties* file = node.GetProperties();
    if (!file) return false;
    // Encrypted files are left out only when the kCriteriaOther bit is also set.
    if ((c.criteria & kCriteriaOther) && !c.includeEncrypted && c.encryptedFilter.Accept(*file)) return false;
    // The name is always tested; with the default "*" it passes any file whose name is valid and
    // holds none of the refused characters.
    if (!c.namePattern.Matches(*file)) return false;
    if ((c.criteria & kCriteriaType) && !c.typePattern.Matches(*file)) return false;
    if ((c.criteria & kCriteriaDate) && !DateRuleHolds(*file, c.dateField, c.dateFrom, c.dateTo)) return false;
    if ((c.criteria & kCriteriaSize) && !SizeRuleHolds(*file, c.sizeMode, c.sizeLimit)) return false;
    return true;
}

bool NodeMatchesAll(const CFileNode& node, std::span<const SearchCriteria> all) {
    // An empty span skips the loop and answers true.
    for (const SearchCriteria& c : all)
        if (!NodeMatchesCriteria(node, c)) return false;
    return true;
}

}  // namespace korvix
