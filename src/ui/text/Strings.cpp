// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/text/Strings.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "fs/tree/BuilderTexts.h"
#include "search/raw/RawTypeRegistry.h"
#include "ui/text/ResourceManager.h"

namespace korvix::ui {
namespace {

// One entry of the built-in English table: the string number and its UTF-16 text.
struct EnglishText {
    int id;
    std::u16string_view text;
};

// The included list is kept in ascending id order so that EnglishString can binary-search it.
constexpr EnglishText kEnglish[] = {
#include "ui/text/EnglishStrings.inc"
};

// Compilation stops if the included list is out of id order, because EnglishString's lower_bound
// relies on ascending ids.
static_assert(std::ranges::is_sorted(kEnglish, {}, &EnglishText::id));

// The engine's texts that the table above does not hold.
constexpr int kEngineTextIds[] = {
    kTextDisposeRawFiles,   kTextRawFiles,          kTextReadingPartitionInfo, kTextBuildingFatTree,
    kTextBuildingFilesToDir, kTextReadingFatParameters, kTextLostDir,           kTextGetNtfsProperties,
    kTextBuildingNtfsTree,  kTextReadingNtfsMeta,   kTextLostFiles,
};

QString FromU16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString EnglishString(int id) {
    // lower_bound gives the first entry whose id is not below `id`. Only an exactly equal id
    // counts as a hit.
    const auto* found = std::ranges::lower_bound(kEnglish, id, {}, &EnglishText::id);
    if (found != std::end(kEnglish) && found->id == id)
        return FromU16(found->text);
    // The engine keeps the English names of its folders, stages and file types.
    if (std::u16string text = DefaultBuilderText(id); !text.empty())
        return FromU16(text);
    // This is the last fallback, reached for any id that neither the table nor the builder texts
    // hold. Its result is returned as it is.
    return FromU16(DefaultRawText(id));
}

std::vector<int> EnglishStringIds() {
    std::vector<int> ids;
    for (const EnglishText& text : kEnglish)
        ids.push_back(text.id);
    // Engine ids are appended only when a search of the list so far does not find them. The sort
    // below puts the appended ids back into ascending place.
    for (int id : kEngineTextIds)
        if (!std::ranges::binary_search(ids, id))
            ids.push_back(id);
    std::ranges::sort(ids);
    return ids;
}

QString LoadString(int id) {
    // A translation's entry wins. When the resource manager's result tests false, the built-in
    // English text is used.
    if (auto translated = CurrentResourceManager().String(id))
        return *translated;
    return EnglishString(id);
}

}  // namespace korvix::ui
