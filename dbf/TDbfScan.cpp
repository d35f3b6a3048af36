// SPDX-License-Identifier: MIT
// The table dataset's text scan: the records read in blocks, and, for a text looked for in
// character fields, the blocks' stored bytes searched before any text is formed.
#include "TDbf.h"

#include "StoredTextSearch.h"

#include <algorithm>
#include <optional>

namespace {

constexpr std::uint8_t kLiveFlag = 32;  // ' '
/// A block of records read at once: a quarter of a megabyte stays in the cache while
/// it is searched and its candidates read.
constexpr std::int64_t kScanBlockBytes = 256 * 1024;

}  // namespace

bool TDbf::ScanRecordTexts(std::span<const TField* const> fields, const TextPattern* pattern,
                           const TextScanVisit& visit)
{
    if (!m_tableFile || m_recordLength <= 0)
        return TDataSet::ScanRecordTexts(fields, pattern, visit);
    const auto recordLength = static_cast<std::size_t>(m_recordLength);

    // The pattern can rule out the texts of the character fields by their stored bytes:
    // room[i] is how far a text can run from byte i of a record inside one of them (0
    // outside them).  The other fields' texts are formed for every record.
    std::optional<StoredTextSearch> search;
    std::vector<std::uint32_t> room;
    std::vector<const TField*> others;
    std::vector<std::size_t> otherPlaces;  ///< where each of others is among fields
    if (pattern != nullptr && !pattern->places.empty()) {
        const std::vector<TTextPlace>& places = m_tableFile->TextPlaces();
        room.assign(recordLength, 0);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const TField* field = fields[i];
            const auto index = static_cast<std::size_t>(field->FieldNo() - 1);
            // As LoadFieldTexts reads them: any other field's text is formed otherwise.
            if (TextScratch(*field) == nullptr || field->DataType() != TFieldType::ftString ||
                index >= places.size()) {
                others.push_back(field);
                otherPlaces.push_back(i);
                continue;
            }
            const TTextPlace& place = places[index];
            for (std::uint32_t at = place.from; at < place.to && at < recordLength; ++at)
                room[at] = std::max(room[at], place.to - at);
        }
        if (others.size() < fields.size()) {
            // Bytes below 0x80 read the same in every code page; the upper half goes through
            // the table's map, as the character texts do.
            const std::uint8_t* toAnsi = m_tableFile->CodePageMapsInUse().ToAnsi;
            std::array<std::uint8_t, 256> shownAs{};
            for (std::size_t b = 0; b < shownAs.size(); ++b)
                shownAs[b] = b < 0x80 ? static_cast<std::uint8_t>(b) : toAnsi[b - 0x80];
            search.emplace(*pattern, shownAs);
        }
    }

    const std::int32_t count = m_tableFile->RecordCount();
    const auto perBlock =
        static_cast<std::int32_t>(std::max<std::int64_t>(1, kScanBlockBytes / static_cast<std::int64_t>(recordLength)));
    std::vector<std::uint8_t> block(static_cast<std::size_t>(perBlock) * recordLength);
    std::vector<std::uint8_t> mayHold(static_cast<std::size_t>(perBlock));
    std::vector<std::string_view> texts(fields.size());
    std::vector<std::string_view> otherTexts(others.size());
    for (std::int32_t first = 0; first < count; first += perBlock) {
        const std::int32_t wanted = std::min(perBlock, count - first);
        const std::int64_t got = m_tableFile->ReadRecords(first, wanted, block.data());
        const auto complete = static_cast<std::int32_t>(got / static_cast<std::int64_t>(recordLength));
        if (search) {
            std::fill(mayHold.begin(), mayHold.end(), 0);
            const std::size_t bytes = static_cast<std::size_t>(complete) * recordLength;
            std::size_t from = 0;
            for (;;) {
                const std::size_t at = search->find(block.data(), bytes, from);
                if (at == StoredTextSearch::npos)
                    break;
                const std::size_t record = at / recordLength;
                if (room[at - record * recordLength] >= search->length()) {
                    mayHold[record] = 1;
                    from = (record + 1) * recordLength;  // one place is enough
                } else {
                    from = at + 1;  // across fields, or in a field not looked in
                }
            }
        }
        for (std::int32_t i = 0; i < complete; ++i) {
            std::uint8_t* record = block.data() + static_cast<std::size_t>(i) * recordLength;
            if (!m_showDeleted && record[0] != kLiveFlag)
                continue;
            const std::int32_t recNo = first + i + 1;
            const bool ruledOut = search && mayHold[static_cast<std::size_t>(i)] == 0;
            if (ruledOut && others.empty()) {
                if (!visit(recNo, {}))
                    return false;
                continue;
            }
            // The field objects read this record, as Replace's scan has them do.
            m_recordInView = record;
            try {
                if (ruledOut) {
                    TField::ReadTexts(others, otherTexts);
                    std::fill(texts.begin(), texts.end(), std::string_view());
                    for (std::size_t k = 0; k < others.size(); ++k)
                        texts[otherPlaces[k]] = otherTexts[k];
                } else {
                    TField::ReadTexts(fields, texts);
                }
            } catch (...) {
                m_recordInView = nullptr;
                throw;
            }
            m_recordInView = nullptr;
            if (!visit(recNo, texts))
                return false;
        }
        if (complete < wanted)
            break;  // a record cut short by the end of the file is not shown either
    }
    return true;
}
