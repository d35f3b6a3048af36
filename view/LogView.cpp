// SPDX-License-Identifier: MIT
// A view of a log: sorting, filtering and finding over the dataset's records.
#include "LogView.h"

#include "AdifCheck.h"
#include "AdifFormat.h"
#include "FormatSettings.h"
#include "TDataSet.h"
#include "TField.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace {

/// How often a pass tells its progress (and may be cancelled), in records.
constexpr std::int32_t kProgressStep = 16384;

/// One bit per record number.
class RecordSet {
public:
    explicit RecordSet(std::int32_t recordCount) : m_words(static_cast<std::size_t>(recordCount) / 64 + 1, 0) {}
    void insert(std::int32_t recNo)
    {
        const auto n = static_cast<std::size_t>(recNo);
        if (n / 64 < m_words.size())
            m_words[n / 64] |= std::uint64_t{1} << (n % 64);
    }
    bool contains(std::int32_t recNo) const
    {
        const auto n = static_cast<std::size_t>(recNo);
        return n / 64 < m_words.size() && ((m_words[n / 64] >> (n % 64)) & 1) != 0;
    }

private:
    std::vector<std::uint64_t> m_words;
};

/// The first eight bytes of a folded text, the first one highest: two texts that differ
/// there compare as their prefixes do.
std::uint64_t foldedPrefix(std::string_view text, const CaseFold& fold)
{
    std::uint64_t key = 0;
    const std::size_t n = std::min<std::size_t>(text.size(), 8);
    for (std::size_t i = 0; i < 8; ++i)
        key = (key << 8) | (i < n ? fold(text[i]) : 0U);
    return key;
}

std::string_view trimRight(std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::uint64_t doubleKey(double value)
{
    if (value == 0.0)
        value = 0.0;  // -0 and 0 are one value
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return (bits & 0x8000000000000000ULL) != 0 ? ~bits : bits | 0x8000000000000000ULL;
}

std::uint64_t integerKey(std::int64_t value) { return static_cast<std::uint64_t>(value) ^ 0x8000000000000000ULL; }

/// One record's place in a sort, kept only while it runs.
struct SortEntry {
    std::uint64_t key = 0;   ///< the value, or the first eight bytes of a text
    std::uint64_t time = 0;  ///< the Time column's first eight bytes: ties go by it
    std::int32_t recNo = 0;  ///< then by file order
    std::uint32_t tail = 0;  ///< where the text's bytes after its first eight start in the arena
    std::uint32_t tailLength = 0;
    bool hasValue = true;
};

}  // namespace

SortKind SortKindOf(const TField& field)
{
    switch (field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftBoolean:
        return SortKind::Number;
    case TFieldType::ftDate:
        return SortKind::Day;
    case TFieldType::ftString:
        // The column the export takes QSO_DATE from, by the name it looks up.
        return SameFieldName(field.FieldName(), adif::sourceFieldOf(adif::CheckedField::QsoDate))
                   ? SortKind::QsoDate
                   : SortKind::Text;
    default:
        return SortKind::Text;
    }
}

LogView::LogView(TDataSet& dataSet, const CaseFold& fold) : m_dataSet(dataSet), m_fold(fold) {}

int LogView::rowOf(std::int32_t recNo) const
{
    const auto at = std::find(m_order.begin(), m_order.end(), recNo);
    return at == m_order.end() ? -1 : static_cast<int>(at - m_order.begin());
}

void LogView::clear()
{
    m_on = false;
    m_sortColumn = -1;
    m_sortOrder = SortOrder::FileOrder;
    m_filter = {};
    std::vector<std::int32_t>().swap(m_order);
}

void LogView::apply(std::vector<std::int32_t> order, int sortColumn, SortOrder sortOrder, Filter filter)
{
    if (sortOrder == SortOrder::FileOrder)
        sortColumn = -1;
    m_sortColumn = sortColumn;
    m_sortOrder = sortOrder;
    m_filter = std::move(filter);
    m_on = m_sortOrder != SortOrder::FileOrder || m_filter.kind != FilterKind::None;
    order.shrink_to_fit();
    m_order = m_on ? std::move(order) : std::vector<std::int32_t>();
}

template <class Visit>
bool LogView::walk(const ViewProgress& progress, Visit&& visit)
{
    TDataSet& ds = m_dataSet;
    ds.CheckBrowseMode();
    const std::int64_t total = ds.RecordCount();
    const TBookmark bookmark = ds.GetBookmark();
    ds.DisableControls();
    bool finished = true;
    bool whole = true;
    int shown = 0;
    try {
        std::int32_t nextReport = 0;  // the first record reports: a pass can be stopped at once
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const std::int32_t recNo = ds.RecNo();
            ++shown;
            if (!visit(recNo)) {
                whole = false;
                break;
            }
            if (recNo >= nextReport) {
                nextReport = recNo + kProgressStep;
                if (progress && !progress(recNo, total)) {
                    finished = false;
                    break;
                }
            }
        }
        if (bookmark.empty())
            ds.First();
        else
            ds.GotoBookmark(bookmark);
    } catch (...) {
        try {
            if (!bookmark.empty())
                ds.GotoBookmark(bookmark);
        } catch (...) {
            // The pass's own error is the one to report; the cursor stays where it failed.
        }
        ds.EnableControls();
        throw;
    }
    ds.EnableControls();
    m_cancelled = !finished;
    if (finished && whole)
        m_shownCount = shown;
    return finished;
}

template <class Match>
bool LogView::scan(const FindRequest& request, bool wholeText, const ViewProgress& progress, Match&& match)
{
    const TextMatcher matcher(request.text, m_fold);
    const std::vector<const TField*> fields = searchedFields(request);
    // Each place of the text accepts the bytes that fold as its byte does: the dataset may
    // pass over the records whose texts cannot hold it (a whole text holds itself too).
    TextPattern pattern;
    pattern.places.resize(request.text.size());
    for (std::size_t i = 0; i < request.text.size(); ++i)
        for (int b = 0; b < 256; ++b)
            pattern.places[i][static_cast<std::size_t>(b)] = m_fold(static_cast<std::uint8_t>(b)) == m_fold(request.text[i]);

    const std::size_t length = request.text.size();
    const std::int64_t total = m_dataSet.RecordCount();
    bool finished = true;
    bool whole = true;
    int shown = 0;
    std::int32_t nextReport = 0;  // the first record reports: a pass can be stopped at once
    m_dataSet.ScanTexts(fields, &pattern, [&](std::int32_t recNo, std::span<const std::string_view> texts) {
        ++shown;
        for (const std::string_view text : texts) {
            // Most texts a scan gives are empty: the ones it ruled out.
            if (text.size() < length)
                continue;
            if (wholeText ? matcher.equals(text) : matcher.contains(text)) {
                if (!match(recNo)) {
                    whole = false;
                    return false;
                }
                break;
            }
        }
        if (recNo >= nextReport) {
            nextReport = recNo + kProgressStep;
            if (progress && !progress(recNo, total)) {
                finished = false;
                return false;
            }
        }
        return true;
    });
    m_cancelled = !finished;
    if (finished && whole)
        m_shownCount = shown;
    return finished;
}

namespace {

/// The characters a date field's text can hold in the short date format: digits, the
/// format's separators and the month names it shows.
std::string DateCharacters()
{
    const TFormatSettings& settings = FormatSettings();
    std::string shown = "0123456789";
    for (const DateFormatToken& token : ReadShortDateFormat(settings.ShortDateFormat)) {
        if (token.kind == 0)
            shown += token.literal;
        else if (token.kind == 'm' && token.width >= 3)
            for (const std::string& name : token.width == 3 ? settings.ShortMonthNames : settings.LongMonthNames)
                shown += name;
    }
    return shown;
}

/// False when field's text cannot hold text, whatever the record: a number shows only
/// digits, a sign, a decimal point, an exponent's E (or NAN, INF), a logical only True or
/// False, a date only what its format shows.  Forming a number's or a date's text for
/// every record costs more than reading all the character fields, and most searches (a
/// call, a name) have letters no number shows; with only character fields to read, the
/// dataset may rule records out by their stored bytes.
bool CouldShow(const TField& field, std::string_view text, const CaseFold& fold)
{
    std::string_view shown;
    std::string dateCharacters;
    switch (field.DataType()) {
    case TFieldType::ftDate:
        dateCharacters = DateCharacters();
        for (char& c : dateCharacters)
            c = static_cast<char>(fold(c));
        shown = dateCharacters;
        break;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
        shown = "0123456789+-.,ENAIF";
        break;
    case TFieldType::ftBoolean:
        shown = "TRUEFALS";
        break;
    default:
        return true;
    }
    for (const char c : text) {
        const char folded = static_cast<char>(fold(c));
        if (shown.find(folded) == std::string_view::npos)
            return false;
    }
    return true;
}

}  // namespace

std::vector<const TField*> LogView::searchedFields(const FindRequest& request) const
{
    std::vector<const TField*> fields;
    for (int i = 0; i < m_dataSet.FieldCount(); ++i) {
        const TField& field = m_dataSet.Fields(i);
        const bool asked = request.column < 0 ? !field.IsBlob() : request.column == i;
        if (asked && CouldShow(field, request.text, m_fold))
            fields.push_back(&field);
    }
    return fields;
}

std::optional<std::vector<std::int32_t>> LogView::allRecords(const ViewProgress& progress)
{
    std::vector<std::int32_t> records;
    records.reserve(static_cast<std::size_t>(m_dataSet.RecordCount()));
    if (!walk(progress, [&](std::int32_t recNo) {
            records.push_back(recNo);
            return true;
        }))
        return std::nullopt;
    return records;
}

std::optional<std::vector<std::int32_t>> LogView::filtered(const Filter& filter,
                                                           const std::vector<std::int32_t>* within,
                                                           const ViewProgress& progress)
{
    RecordSet matching(m_dataSet.RecordCount());
    std::vector<std::int32_t> inFileOrder;
    const bool keepFileOrder = within == nullptr;
    auto add = [&](std::int32_t recNo) {
        if (keepFileOrder)
            inFileOrder.push_back(recNo);
        else
            matching.insert(recNo);
    };
    bool done = true;
    if (filter.kind == FilterKind::Value || filter.kind == FilterKind::Text) {
        if (searchedFields(filter.request).empty())
            return std::vector<std::int32_t>();
        done = scan(filter.request, filter.kind == FilterKind::Value, progress, [&](std::int32_t recNo) {
            add(recNo);
            return true;
        });
    } else {
        // A list of records: the ones that exist and are shown (not deleted since).
        RecordSet listed(m_dataSet.RecordCount());
        for (const std::int32_t recNo : m_filterRecords)
            listed.insert(recNo);
        done = walk(progress, [&](std::int32_t recNo) {
            if (listed.contains(recNo))
                add(recNo);
            return true;
        });
    }
    if (!done)
        return std::nullopt;
    if (keepFileOrder)
        return inFileOrder;
    std::vector<std::int32_t> kept;
    for (const std::int32_t recNo : *within)
        if (matching.contains(recNo))
            kept.push_back(recNo);
    return kept;
}

std::optional<std::vector<std::int32_t>> LogView::sorted(const std::vector<std::int32_t>* within, int column,
                                                         SortOrder order, const ViewProgress& progress)
{
    TDataSet& ds = m_dataSet;
    const TField& field = ds.Fields(column);
    const SortKind kind = SortKindOf(field);
    const TField* timeField = ds.FindField(adif::sourceFieldOf(adif::CheckedField::TimeOn));
    if (timeField == &field || (timeField && timeField->IsBlob()))
        timeField = nullptr;
    std::optional<RecordSet> members;
    if (within) {
        members.emplace(ds.RecordCount());
        for (const std::int32_t recNo : *within)
            members->insert(recNo);
    }

    std::vector<SortEntry> entries;
    entries.reserve(within ? within->size() : static_cast<std::size_t>(ds.RecordCount()));
    std::string arena;  // the text keys' bytes after their first eight
    adif::ShortValue date;
    const bool done = walk(progress, [&](std::int32_t recNo) {
        if (members && !members->contains(recNo))
            return true;
        SortEntry entry;
        entry.recNo = recNo;
        if (timeField)
            entry.time = foldedPrefix(timeField->DisplayText(), m_fold);
        switch (kind) {
        case SortKind::Text: {
            const std::string_view text = trimRight(field.DisplayText());
            entry.key = foldedPrefix(text, m_fold);
            if (text.size() > 8) {
                entry.tail = static_cast<std::uint32_t>(arena.size());
                entry.tailLength = static_cast<std::uint32_t>(text.size() - 8);
                for (const char c : text.substr(8))
                    arena.push_back(static_cast<char>(m_fold(c)));
            }
            break;
        }
        case SortKind::Number:
            switch (field.DataType()) {
            case TFieldType::ftFloat: {
                double value = 0;
                entry.hasValue = field.GetData(&value);
                entry.key = doubleKey(value);
                break;
            }
            case TFieldType::ftSmallint: {
                std::int16_t value = 0;
                entry.hasValue = field.GetData(&value);
                entry.key = integerKey(value);
                break;
            }
            case TFieldType::ftInteger: {
                std::int32_t value = 0;
                entry.hasValue = field.GetData(&value);
                entry.key = integerKey(value);
                break;
            }
            case TFieldType::ftBoolean: {
                std::uint16_t value = 0;
                entry.hasValue = field.GetData(&value);
                entry.key = value != 0 ? 1 : 0;
                break;
            }
            default: {
                std::int64_t value = 0;
                entry.hasValue = field.GetData(&value);
                entry.key = integerKey(value);
                break;
            }
            }
            break;
        case SortKind::Day: {
            std::int32_t day = 0;
            entry.hasValue = field.GetData(&day) && day > 0;
            entry.key = integerKey(day);
            break;
        }
        case SortKind::QsoDate: {
            adif::qsoDateFromText(field.DisplayText(), date);
            const std::string_view digits = date.view();
            entry.hasValue = digits.size() == 8 &&
                             std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (entry.hasValue)
                for (const char c : digits)
                    entry.key = entry.key * 10 + static_cast<std::uint64_t>(c - '0');
            break;
        }
        }
        entries.push_back(entry);
        return true;
    });
    if (!done)
        return std::nullopt;

    const bool descending = order == SortOrder::Descending;
    const char* tails = arena.data();
    std::sort(entries.begin(), entries.end(), [&](const SortEntry& a, const SortEntry& b) {
        if (a.hasValue != b.hasValue)
            return a.hasValue;  // no value last, either way
        if (a.key != b.key)
            return descending ? a.key > b.key : a.key < b.key;
        if (a.tailLength != 0 || b.tailLength != 0) {
            const std::string_view ta(tails + a.tail, a.tailLength);
            const std::string_view tb(tails + b.tail, b.tailLength);
            const int c = ta.compare(tb);  // bytes compare as unsigned chars
            if (c != 0)
                return descending ? c > 0 : c < 0;
        }
        if (a.time != b.time)
            return a.time < b.time;
        return a.recNo < b.recNo;
    });
    std::vector<std::int32_t> result;
    result.reserve(entries.size());
    for (const SortEntry& entry : entries)
        result.push_back(entry.recNo);
    return result;
}

bool LogView::sort(int column, SortOrder order, const ViewProgress& progress)
{
    if (order == SortOrder::FileOrder) {
        if (!isFiltered()) {
            clear();
            return true;
        }
        std::vector<std::int32_t> records = m_order;
        std::sort(records.begin(), records.end());
        apply(std::move(records), -1, SortOrder::FileOrder, m_filter);
        return true;
    }
    if (column < 0 || column >= m_dataSet.FieldCount())
        return false;
    auto records = sorted(isFiltered() ? &m_order : nullptr, column, order, progress);
    if (!records)
        return false;
    apply(std::move(*records), column, order, m_filter);
    return true;
}

bool LogView::filterByValue(int column, const std::string& value, const ViewProgress& progress)
{
    Filter filter{FilterKind::Value, FindRequest{value, column}};
    return setFilter(filter, progress);
}

bool LogView::filterByText(const FindRequest& request, const ViewProgress& progress)
{
    Filter filter{FilterKind::Text, request};
    return setFilter(filter, progress);
}

bool LogView::filterByRecords(const std::vector<std::int32_t>& recNos, const ViewProgress& progress)
{
    const std::vector<std::int32_t> kept = std::exchange(m_filterRecords, recNos);
    if (!setFilter(Filter{FilterKind::Records, {}}, progress)) {
        m_filterRecords = kept;
        return false;
    }
    m_filterRecords.clear();  // the view's rows are the list from now on
    m_filterRecords.shrink_to_fit();
    return true;
}

bool LogView::setFilter(const Filter& filter, const ViewProgress& progress)
{
    const bool sortedView = m_sortOrder != SortOrder::FileOrder;
    // With a sort and no filter on, the view holds every record in order: keep that order.
    const bool keepOrder = sortedView && !isFiltered();
    auto records = filtered(filter, keepOrder ? &m_order : nullptr, progress);
    if (!records)
        return false;
    if (sortedView && !keepOrder) {
        records = sorted(&*records, m_sortColumn, m_sortOrder, progress);
        if (!records)
            return false;
    }
    apply(std::move(*records), m_sortColumn, m_sortOrder, filter);
    return true;
}

bool LogView::showAll(const ViewProgress& progress)
{
    if (!isFiltered())
        return true;
    if (m_sortOrder == SortOrder::FileOrder) {
        clear();
        return true;
    }
    auto records = sorted(nullptr, m_sortColumn, m_sortOrder, progress);
    if (!records)
        return false;
    apply(std::move(*records), m_sortColumn, m_sortOrder, {});
    return true;
}

bool LogView::refresh(const ViewProgress& progress)
{
    if (!m_on)
        return true;
    std::optional<std::vector<std::int32_t>> records;
    if (m_filter.kind == FilterKind::Records) {
        // The list stays the records shown; deleted ones have gone from it already.
        records = m_order;
        std::sort(records->begin(), records->end());
    } else if (isFiltered()) {
        records = filtered(m_filter, nullptr, progress);
        if (!records)
            return false;
    }
    if (m_sortOrder != SortOrder::FileOrder) {
        records = sorted(records ? &*records : nullptr, m_sortColumn, m_sortOrder, progress);
        if (!records)
            return false;
    }
    apply(std::move(*records), m_sortColumn, m_sortOrder, m_filter);
    return true;
}

std::optional<FindResult> LogView::find(const FindRequest& request, std::int32_t fromRecNo, bool backward,
                                        const ViewProgress& progress)
{
    m_cancelled = false;
    if (request.text.empty() || searchedFields(request).empty())
        return std::nullopt;

    if (!m_on) {
        // File order: the first match after fromRecNo ends a forward search at once; the
        // first match of all is the one after wrapping.
        std::int32_t after = 0;
        std::int32_t first = 0;
        std::int32_t before = 0;
        std::int32_t last = 0;
        if (!scan(request, false, progress, [&](std::int32_t recNo) {
                if (first == 0)
                    first = recNo;
                last = recNo;
                if (recNo < fromRecNo)
                    before = recNo;
                if (recNo > fromRecNo && after == 0)
                    after = recNo;
                return backward || after == 0;
            }))
            return std::nullopt;
        if (backward)
            return before != 0 ? std::optional<FindResult>({before, false})
                   : last != 0 ? std::optional<FindResult>({last, true})
                               : std::nullopt;
        return after != 0   ? std::optional<FindResult>({after, false})
               : first != 0 ? std::optional<FindResult>({first, true})
                            : std::nullopt;
    }

    // A view: the matching records first, then the next of them in the view's order.
    RecordSet found(m_dataSet.RecordCount());
    bool any = false;
    if (!scan(request, false, progress, [&](std::int32_t recNo) {
            found.insert(recNo);
            any = true;
            return true;
        }))
        return std::nullopt;
    if (!any)
        return std::nullopt;
    const int rows = rowCount();
    int from = rowOf(fromRecNo);
    if (from < 0)
        from = backward ? rows : -1;
    for (int step = 1; step <= rows; ++step) {
        int row = backward ? from - step : from + step;
        const bool wrapped = row < 0 || row >= rows;
        row = ((row % rows) + rows) % rows;
        if (found.contains(m_order[static_cast<std::size_t>(row)]))
            return FindResult{m_order[static_cast<std::size_t>(row)], wrapped};
    }
    return std::nullopt;
}

int LogView::matchingColumn(const FindRequest& request) const
{
    const TextMatcher matcher(request.text, m_fold);
    if (matcher.empty())
        return -1;
    const std::vector<const TField*> fields = searchedFields(request);
    for (int i = 0; i < m_dataSet.FieldCount(); ++i) {
        const TField* field = &m_dataSet.Fields(i);
        if (std::find(fields.begin(), fields.end(), field) != fields.end() && matcher.contains(field->DisplayText()))
            return i;
    }
    return -1;
}

void LogView::recordInserted(int row, std::int32_t recNo)
{
    if (!m_on)
        return;
    row = std::clamp(row, 0, rowCount());
    m_order.insert(m_order.begin() + row, recNo);
    ++m_shownCount;
}

void LogView::recordRemoved(int row)
{
    if (!m_on || row < 0 || row >= rowCount())
        return;
    m_order.erase(m_order.begin() + row);
    --m_shownCount;
}
