// SPDX-License-Identifier: MIT
// The walk over a dataset's records that the export and the check share: one way to
// report progress, one way to stop.
#pragma once

#include "TDataSet.h"

#include <atomic>

/// Where a walk reports its progress (the main window's progress bar, the command
/// line's bar, or nothing).
class IProgressSink {
public:
    virtual ~IProgressSink() = default;
    virtual void SetMin(int value) = 0;
    virtual void SetMax(int value) = 0;
    virtual void SetPosition(int value) = 0;
    virtual int Max() const = 0;
};

/// A sink that only remembers its range and position.
class TNullProgress : public IProgressSink {
public:
    void SetMin(int value) override { m_min = value; }
    void SetMax(int value) override { m_max = value; }
    void SetPosition(int value) override { m_position = value; }
    int Max() const override { return m_max; }
    int Min() const { return m_min; }
    int Position() const { return m_position; }

private:
    int m_min = 0, m_max = 100, m_position = 0;
};

/// Asks a walk to stop before its next record.  Cancel may be called from a signal
/// handler or another thread.  A token made with a parent is cancelled as well when its
/// parent is (a check's Stop button, under the window's token that the end of the
/// program sets).
class TCancelToken {
public:
    TCancelToken() = default;
    explicit TCancelToken(const TCancelToken& parent, int) : m_parent(&parent) {}
    TCancelToken(const TCancelToken&) = delete;
    TCancelToken& operator=(const TCancelToken&) = delete;

    void Cancel() noexcept { m_cancelled.store(true, std::memory_order_relaxed); }
    /// Lets walks run again (its parent's state is its parent's).
    void Reset() noexcept { m_cancelled.store(false, std::memory_order_relaxed); }
    bool Cancelled() const noexcept
    {
        return m_cancelled.load(std::memory_order_relaxed) || (m_parent != nullptr && m_parent->Cancelled());
    }

private:
    std::atomic<bool> m_cancelled{false};
    const TCancelToken* m_parent = nullptr;
    static_assert(std::atomic<bool>::is_always_lock_free);
};

struct TWalkResult {
    int Records = 0;         ///< records visited
    int Total = 0;           ///< the dataset's RecordCount, deleted records included
    bool Cancelled = false;  ///< the token stopped the walk before its end
};

/// Visits every presented record of the open dataset from its first one, whatever
/// record the cursor was on, calling visit() on each.  The progress runs from 0 to
/// RecordCount() (deleted records included, so it jumps to its end after the last
/// record); before each record it stands at the number of records visited.  The token
/// is asked before each record; a cancelled walk leaves the progress where it was.
/// Leaves the cursor past the last record visited.
template <class Visit>
TWalkResult WalkRecords(TDataSet& dataSet, IProgressSink& progress, const TCancelToken& cancel, Visit&& visit)
{
    TWalkResult result;
    progress.SetMin(0);
    result.Total = dataSet.RecordCount();
    progress.SetMax(result.Total);
    dataSet.First();
    while (!dataSet.Eof()) {
        if (cancel.Cancelled()) {
            result.Cancelled = true;
            return result;
        }
        progress.SetPosition(result.Records);
        visit();
        ++result.Records;
        dataSet.Next();
    }
    progress.SetPosition(progress.Max());
    return result;
}
