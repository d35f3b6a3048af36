// SPDX-License-Identifier: MIT
// A view of a log: an order of record numbers over a dataset, sorted by a column and/or
// narrowed by a filter, and finding text in the fields in that order.
#pragma once

#include "TextMatch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TDataSet;
class TField;

/// Told how far a long pass has come (records read of the dataset's record count); the
/// pass stops, leaving everything as it was, when it returns false.
using ViewProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

enum class SortOrder { FileOrder, Ascending, Descending };

/// How a column's records are put in order.
enum class SortKind {
    Text,     ///< the text, letter case ignored
    Number,   ///< numbers and logicals by their value; no value last
    QsoDate,  ///< a character Date column by the QSO_DATE the export forms; no date last
    Day,      ///< a date field by its day number; no date last
};
/// The kind for field: numbers and logicals by value, a date field by its value, the
/// character field the export reads QSO_DATE from ("Date") by that date, other text as text.
SortKind SortKindOf(const TField& field);

/// What to look for: text (bytes of the fields' code page) in one column or in all
/// columns but the memos, case-insensitively, in the text a field shows (DisplayText).
struct FindRequest {
    std::string text;
    int column = -1;  ///< a field index; -1 for every column but the memos
};

/// Where a find ended: the record, its row in the view (its place in file order when no
/// view is on: the number of shown records before it), and whether the search went past
/// an end of the view and on from the other one.
struct FindResult {
    std::int32_t recNo = 0;
    bool wrapped = false;
};

/// The records a view shows, and in which order, kept as their record numbers
/// (4 bytes a record); the dataset keeps its file order and nothing is written.
///
/// Every pass walks the dataset from first to last through its navigation and its field
/// objects, with the links told nothing (DisableControls), and puts the cursor back on the
/// record it was on; a find or a filter by text goes through the dataset's text scan
/// (TDataSet::ScanTexts), which leaves the cursor alone.  A pending edit is posted first,
/// as before any move.  A pass that is
/// cancelled or fails leaves the view as it was.  Throws what the dataset throws.
///
/// Records edited after a pass keep their place (and stay shown) until refresh().
class LogView {
public:
    explicit LogView(TDataSet& dataSet, const CaseFold& fold = CaseFold::cp1252());

    /// True while a sort or a filter is on; otherwise the dataset's file order is the view.
    bool isOn() const { return m_on; }
    bool isFiltered() const { return m_filter.kind != FilterKind::None; }
    int sortColumn() const { return m_sortColumn; }
    SortOrder sortOrder() const { return m_sortOrder; }
    /// The rows of the view (while it is on).
    int rowCount() const { return static_cast<int>(m_order.size()); }
    std::int32_t recordAt(int row) const { return m_order.at(static_cast<std::size_t>(row)); }
    /// The row that shows recNo, or -1.
    int rowOf(std::int32_t recNo) const;
    /// The records shown in file order (not deleted), as the last pass over all of them
    /// counted, with the records added and removed since.
    int shownCount() const { return m_shownCount; }
    /// Bytes the view keeps (its order), for the benchmark.
    std::size_t bytesKept() const { return m_order.capacity() * sizeof(std::int32_t); }

    /// Sorts the shown records by column (a filter stays on); SortOrder::FileOrder puts
    /// them back in file order.  False when cancelled.
    bool sort(int column, SortOrder order, const ViewProgress& progress = {});
    /// Shows only the records whose column shows value (letter case ignored).
    bool filterByValue(int column, const std::string& value, const ViewProgress& progress = {});
    /// Shows only the records in which request finds its text.
    bool filterByText(const FindRequest& request, const ViewProgress& progress = {});
    /// Shows only the given records (those that exist and are shown), in the view's order.
    bool filterByRecords(const std::vector<std::int32_t>& recNos, const ViewProgress& progress = {});
    /// Ends the filter; a sort stays.
    bool showAll(const ViewProgress& progress = {});
    /// Reads the records again: the filter's rows are found again (a list of records
    /// keeps the records it shows) and the sort is done again.
    bool refresh(const ViewProgress& progress = {});
    /// Everything off: file order, no filter, nothing kept.
    void clear();

    /// The next record (previous when backward) after the record fromRecNo in the view's
    /// order in which request finds its text, going on from the other end of the view when
    /// it reaches one; fromRecNo itself is tried last.  fromRecNo 0 (or one not shown)
    /// starts before the first row (after the last, backward).  nullopt when no record
    /// has the text, or the pass was cancelled (cancelled() tells).
    std::optional<FindResult> find(const FindRequest& request, std::int32_t fromRecNo, bool backward,
                                   const ViewProgress& progress = {});
    bool cancelled() const { return m_cancelled; }
    /// The first column in which request finds its text in the dataset's current record, or -1.
    int matchingColumn(const FindRequest& request) const;

    /// A record added while the view is on is shown at row (0 to rowCount()).
    void recordInserted(int row, std::int32_t recNo);
    /// The record at row was deleted.
    void recordRemoved(int row);

private:
    enum class FilterKind { None, Value, Text, Records };
    struct Filter {
        FilterKind kind = FilterKind::None;
        FindRequest request;  ///< Value: column and value; Text: the find request
    };

    /// Walks the shown records in file order, calling visit(recNo) on each until it returns
    /// false; false when cancelled.  The cursor comes back where it was.
    template <class Visit>
    bool walk(const ViewProgress& progress, Visit&& visit);
    /// Calls match(recNo) for each shown record, in file order, in which request finds its
    /// text (with wholeText, the whole text of a field), until match returns false; false
    /// when cancelled.  The dataset reads only the texts that may hold it.
    template <class Match>
    bool scan(const FindRequest& request, bool wholeText, const ViewProgress& progress, Match&& match);
    /// The records of within (or every shown one, in file order) that pass filter, in
    /// within's order; nullopt when cancelled.
    std::optional<std::vector<std::int32_t>> filtered(const Filter& filter, const std::vector<std::int32_t>* within,
                                                      const ViewProgress& progress);
    /// The records of within (or all shown ones) in the order of column; nullopt when cancelled.
    std::optional<std::vector<std::int32_t>> sorted(const std::vector<std::int32_t>* within, int column,
                                                    SortOrder order, const ViewProgress& progress);
    /// Every shown record in file order; nullopt when cancelled.
    std::optional<std::vector<std::int32_t>> allRecords(const ViewProgress& progress);
    /// The fields a request looks in.
    std::vector<const TField*> searchedFields(const FindRequest& request) const;
    void apply(std::vector<std::int32_t> order, int sortColumn, SortOrder sortOrder, Filter filter);
    /// Puts filter on in place of the one that was, keeping the sort.
    bool setFilter(const Filter& filter, const ViewProgress& progress);

    TDataSet& m_dataSet;
    const CaseFold& m_fold;
    bool m_on = false;
    bool m_cancelled = false;
    int m_shownCount = 0;
    int m_sortColumn = -1;
    SortOrder m_sortOrder = SortOrder::FileOrder;
    Filter m_filter;
    std::vector<std::int32_t> m_order;
    /// The list a records filter is asked for, held only while it is put on.
    std::vector<std::int32_t> m_filterRecords;
};
