// SPDX-License-Identifier: MIT
// The table dataset's text scan: the records read in blocks, and, for a text looked for in
// character fields, the blocks' stored bytes searched before any text is formed.
#include "TDbf.h"

#include "DbfLayout.h"
#include "StoredTextSearch.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>

namespace {

using dbf::layout::kLiveFlag;
/// A block of records read at once: a quarter of a megabyte stays in the cache while
/// it is searched and its candidates read.
constexpr std::int64_t kScanBlockBytes = 256 * 1024;

}  // namespace

bool TDbf::ScanRecordTexts(std::span<const TField* const> fields, const TextPattern* pattern,
                           const TextScanVisit& visit)
{
    // A memo's text is read through the cursor's record: such a scan walks the records.
    const bool memo = std::any_of(fields.begin(), fields.end(), [](const TField* field) { return field->IsBlob(); });
    if (!m_tableFile || m_recordLength <= 0 || memo)
        return TDataSet::ScanRecordTexts(fields, pattern, visit);
    const auto recordLength = static_cast<std::size_t>(m_recordLength);

    // How each field's text is read: a character field's from its stored bytes (which
    // the pattern can rule out before), a float field's from its stored digits where they
    // are a plain decimal, any other through its field object.  room[i] is how far a text
    // can run from byte i of a record inside a character field (0 outside them).
    const std::vector<TTextPlace>& places = m_tableFile->TextPlaces();
    std::vector<std::uint32_t> room(recordLength, 0);
    std::vector<std::size_t> characters, floats, formed;  // indexes into fields
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TField& field = *fields[i];
        const auto index = static_cast<std::size_t>(field.FieldNo() - 1);
        const bool placed = &field.DataSet() == this && index < places.size();
        // As LoadFieldTexts reads them.
        if (placed && TextScratch(field) != nullptr && field.DataType() == TFieldType::ftString) {
            characters.push_back(i);
            const TTextPlace& place = places[index];
            for (std::uint32_t at = place.from; at < place.to && at < recordLength; ++at)
                room[at] = std::max(room[at], place.to - at);
        } else if (placed && field.DataType() == TFieldType::ftFloat) {
            floats.push_back(i);
        } else {
            formed.push_back(i);
        }
    }
    std::optional<StoredTextSearch> search;
    if (pattern != nullptr && !pattern->places.empty() && !characters.empty()) {
        // Bytes below 0x80 read the same in every code page; the upper half goes through
        // the table's map, as the character texts do.
        const std::uint8_t* toAnsi = m_tableFile->CodePageMapsInUse().ToAnsi;
        std::array<std::uint8_t, 256> shownAs{};
        for (std::size_t b = 0; b < shownAs.size(); ++b)
            shownAs[b] = b < 0x80 ? static_cast<std::uint8_t>(b) : toAnsi[b - 0x80];
        search.emplace(*pattern, shownAs);
    }
    // The fields read through the field objects in one call: with their character
    // fields, or, in a record the pattern rules out, without.
    const auto fieldsOf = [&](std::initializer_list<const std::vector<std::size_t>*> lists) {
        std::vector<std::size_t> at;
        for (const std::vector<std::size_t>* list : lists)
            at.insert(at.end(), list->begin(), list->end());
        std::sort(at.begin(), at.end());
        std::vector<const TField*> read;
        for (const std::size_t i : at)
            read.push_back(fields[i]);
        return std::pair(at, read);
    };
    const auto [allAt, allRead] = fieldsOf({&characters, &formed});
    const auto [formedAt, formedRead] = fieldsOf({&formed});
    std::vector<std::string_view> readTexts(allRead.size());
    std::vector<std::string> floatTexts(floats.size());

    const std::int32_t count = m_tableFile->RecordCount();
    const auto perBlock =
        static_cast<std::int32_t>(std::max<std::int64_t>(1, kScanBlockBytes / static_cast<std::int64_t>(recordLength)));
    std::vector<std::uint8_t> block(static_cast<std::size_t>(perBlock) * recordLength);
    std::vector<std::uint8_t> mayHold(static_cast<std::size_t>(perBlock));
    std::vector<std::string_view> texts(fields.size());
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
            if (ruledOut && characters.size() == fields.size()) {
                if (!visit(recNo, {}))
                    return false;
                continue;
            }
            // The field objects read this record, as Replace's scan has them do.
            m_recordInView = record;
            try {
                const std::vector<std::size_t>& at = ruledOut ? formedAt : allAt;
                if (ruledOut)
                    for (const std::size_t k : characters)
                        texts[k] = {};
                TField::ReadTexts(ruledOut ? formedRead : allRead, readTexts);
                for (std::size_t k = 0; k < at.size(); ++k)
                    texts[at[k]] = readTexts[k];
                for (std::size_t k = 0; k < floats.size(); ++k) {
                    const TField& field = *fields[floats[k]];
                    const TTextPlace& place = places[static_cast<std::size_t>(field.FieldNo() - 1)];
                    const std::string_view digits(reinterpret_cast<const char*>(record) + place.from,
                                                  place.to - place.from);
                    texts[floats[k]] = PlainDecimalFloatText(digits, floatTexts[k]) ? std::string_view(floatTexts[k])
                                                                                    : field.AsStringView();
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
