// SPDX-License-Identifier: MIT
// CheckPanel: the problems the import check found, listed beside the grid.
#pragma once

#include "AdifCheck.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

/// The problems of one check, kept small: a 16-byte entry per problem and the values'
/// bytes in blocks (a value repeated from the record before is stored once), so that a log
/// where every record has problems still lists at once.  Nothing is ever moved as the
/// store grows: no copy of a million entries midway.
class CheckProblemStore : public adif::ICheckSink {
public:
    struct Entry {
        std::int32_t record;
        std::uint32_t valueOffset;
        std::uint16_t valueLength;
        std::uint16_t submode;
        adif::CheckedField field;
        adif::ProblemKind kind;
        std::uint8_t part;
        std::uint8_t byte;
    };

    void clear();
    void Problem(const adif::CheckProblem& problem, std::string_view value) override;

    std::size_t size() const { return m_entries.size(); }
    /// The rows shown: every entry, or the errors only while warnings are hidden.
    std::size_t rows() const { return m_ordered ? m_order.size() : m_entries.size(); }
    /// The entry shown at row: by record, or with every error before the first warning.
    const Entry& row(std::size_t row) const { return m_entries[m_ordered ? m_order[row] : row]; }
    std::string_view value(const Entry& entry) const
    {
        return {m_blocks[entry.valueOffset >> kBlockBits].get() + (entry.valueOffset & (kBlockSize - 1)),
                entry.valueLength};
    }
    static adif::CheckProblem problemOf(const Entry& entry);

    /// Orders the rows, and leaves the warnings out when hideWarnings (after the last
    /// Problem of a check).
    void setOrder(bool errorsFirst, bool hideWarnings);
    void setErrorsFirst(bool errorsFirst) { setOrder(errorsFirst, m_hideWarnings); }
    bool errorsFirst() const { return m_errorsFirst; }
    bool hideWarnings() const { return m_hideWarnings; }
    /// The records of the rows shown, each once, in record order.
    std::vector<std::int32_t> records() const;
    int errors() const { return m_errors; }
    int warnings() const { return m_warnings; }

private:
    static constexpr unsigned kBlockBits = 20;
    static constexpr std::uint32_t kBlockSize = 1u << kBlockBits;  ///< longer than any value

    std::deque<Entry> m_entries;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::uint32_t m_blockUsed = kBlockSize;  ///< bytes used in the last block
    std::vector<std::uint32_t> m_order;  ///< the rows while m_ordered; else every entry by record
    bool m_ordered = false;
    /// The last value stored for each field, to store a repeated one once.
    struct Last {
        std::uint32_t offset = 0;
        std::uint16_t length = 0;
        bool set = false;
    };
    Last m_last[16];
    bool m_errorsFirst = false;
    bool m_hideWarnings = false;
    int m_errors = 0, m_warnings = 0;
};

/// The store as a table: Record, Field, Value, Problem.
class CheckProblemModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { RecordColumn, FieldColumn, ValueColumn, ProblemColumn, ColumnCount };

    explicit CheckProblemModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    CheckProblemStore& store() { return m_store; }
    const CheckProblemStore& store() const { return m_store; }
    /// Brackets a change of the store (a new check, another order).
    void beginChange() { beginResetModel(); }
    void endChange() { endResetModel(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    CheckProblemStore m_store;
};

/// The list beside the grid: the counts, the order, the problems and "Check again".
/// Activating a problem (double click, Enter) asks the window to show its cell.
class CheckPanel : public QWidget {
    Q_OBJECT
public:
    explicit CheckPanel(QWidget* parent = nullptr);

    CheckProblemModel* model() const { return m_model; }
    QTableView* view() const { return m_view; }
    QLabel* countsLabel() const { return m_counts; }
    QPushButton* checkAgainButton() const { return m_checkAgain; }
    QComboBox* orderBox() const { return m_order; }
    QCheckBox* hideWarningsBox() const { return m_hideWarnings; }
    QPushButton* showOnlyProblemsButton() const { return m_showOnly; }
    /// The records of the problems listed (without the warnings' while they are hidden).
    std::vector<std::int32_t> problemRecords() const { return m_model->store().records(); }

    /// Shows a new result: the store was filled between beginResult and endResult.
    void beginResult();
    void endResult(const adif::CheckSummary& summary);

signals:
    /// record: the table's record number; tableField: the table field the value comes from.
    void problemActivated(int record, const QString& tableField);
    void checkAgainRequested();
    void closeRequested();
    /// "Show only records with problems".
    void showOnlyProblemsRequested();

private:
    void activate(const QModelIndex& index);
    void reorder();

    CheckProblemModel* m_model = nullptr;
    QTableView* m_view = nullptr;
    QLabel* m_counts = nullptr;
    QComboBox* m_order = nullptr;
    QPushButton* m_checkAgain = nullptr;
    QCheckBox* m_hideWarnings = nullptr;
    QPushButton* m_showOnly = nullptr;
    /// Where the list stood before a new result (Check again keeps it there).
    int m_rowBefore = -1;
    int m_scrollBefore = 0;
};
