// SPDX-License-Identifier: MIT
// The table dataset's Replace all: a scan of the records' field texts that writes nothing,
// then the changes as one atomic change and one undo step.
#include "TDbf.h"

#include "DbfErrors.h"
#include "DbfLayout.h"

#include <algorithm>
#include <cstring>

using dbf::layout::kLiveFlag;

// Returns the fields to search. A request.field of 0 or more picks that one field by 0-based
// index, and the message numbers it from 1. It throws for an index past FieldCount or for a memo
// field. Otherwise it returns every non-memo field in field order, which is empty when all fields
// are memos.
std::vector<TField*> TDbf::ReplaceFields(const ReplaceRequest& request) const
{
    std::vector<TField*> fields;
    if (request.field >= 0) {
        if (request.field >= FieldCount())
            throw EBinaryDataSetError("Replace: no field " + std::to_string(request.field + 1));
        TField& field = Fields(request.field);
        if (field.DataType() == TFieldType::ftMemo)
            throw EBinaryDataSetError("Replace does not look in the memo field " + field.FieldName() +
                                      ": the grid shows only its first line");
        fields.push_back(&field);
        return fields;
    }
    for (int i = 0; i < FieldCount(); ++i)
        if (Fields(i).DataType() != TFieldType::ftMemo)
            fields.push_back(&Fields(i));
    return fields;
}

// Runs body with the dataset in edit mode so that field setters store into m_recordInView.
// Afterwards it clears the view, cancels the edit and re-enables controls in that order. The first
// failure is kept, body's ahead of Cancel's, and rethrown only after controls are enabled again.
// If Edit itself throws, body never runs.
void TDbf::WithRecordsInView(const std::function<void()>& body)
{
    CheckBrowseMode();
    DisableControls();
    // Editing, so that the field objects store values; into the records body shows them,
    // never into the active record, which the cancel below leaves as it was.
    try {
        Edit();
    } catch (...) {
        EnableControls();
        throw;
    }
    std::exception_ptr failure;
    try {
        body();
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before Cancel so that no field access after body reaches an image owned by body's
    // caller.
    m_recordInView = nullptr;
    try {
        Cancel();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    EnableControls();
    if (failure)
        std::rethrow_exception(failure);
}

// Searches once round the table from recNo, clamped to 1..count, for a field whose display text
// ReplaceText accepts. It returns a 1-based record number and a 0-based field index, or a Match
// with recNo 0 when none is found. Example: count 5, recNo 4, afterField 2 visits indices
// 3,4,0,1,2,3. Step 0 checks fields after index 2, and step 5 checks the rest of that record.
TDbf::Match TDbf::FindMatch(const ReplaceRequest& request, std::int32_t recNo, int afterField)
{
    CheckBrowseMode();
    const std::vector<TField*> fields = ReplaceFields(request);
    const std::int32_t count = m_tableFile->RecordCount();
    if (count < 1 || fields.empty())
        return {};
    const LetterCase letters(m_codePages.Ansi);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(m_recordLength));
    const std::int32_t start = std::clamp(recNo, 1, count) - 1;
    Match found;
    try {
        // Once round: the start record's fields after afterField first, its others last.
        for (std::int32_t step = 0; step <= count && found.recNo == 0; ++step) {
            const std::int32_t index = (start + step) % count;
            if (m_tableFile->ReadRecord(index, image.data()) != m_recordLength)
                continue;
            // Byte 0 is the record's flag, so records not marked live are skipped unless deleted
            // ones are shown.
            if (!m_showDeleted && image[0] != kLiveFlag)
                continue;
            m_recordInView = image.data();
            for (TField* field : fields) {
                const int at = field->FieldNo() - 1;
                if ((step == 0 && at <= afterField) || (step == count && at > afterField))
                    continue;
                if (ReplaceText(field->DisplayText(), request, letters)) {
                    found = {index + 1, at};
                    break;
                }
            }
        }
    } catch (...) {
        // Reset on failure too, because image dies with this call and must not stay in view.
        m_recordInView = nullptr;
        throw;
    }
    m_recordInView = nullptr;
    return found;
}

// A dry run that applies every replacement to a copy of each record and counts the values set. It
// lists the first kListedRefusals refusals and counts all of them, collects the 0-based indices of
// records whose bytes would change, and estimates the undo memory. WithRecordsInView cancels the
// edit, so nothing is written.
ReplacePlan TDbf::PlanReplaceAll(const ReplaceRequest& request, const std::vector<std::int32_t>* view)
{
    ReplacePlan plan;
    CheckBrowseMode();
    if (!IsWritable())
        DatabaseError("Cannot modify a read-only dataset", Name());
    const std::vector<TField*> fields = ReplaceFields(request);
    if (IsEmpty() || fields.empty())
        return plan;
    const std::int32_t count = m_tableFile->RecordCount();
    std::vector<std::int32_t> records;
    // View entries are 1-based record numbers; those outside 1..count are dropped and duplicates
    // are removed after sorting.
    if (view != nullptr) {
        records.reserve(view->size());
        for (std::int32_t recNo : *view)
            if (recNo >= 1 && recNo <= count)
                records.push_back(recNo - 1);
        // Table order: the reads go front to back, and so will the writes.
        std::sort(records.begin(), records.end());
        records.erase(std::unique(records.begin(), records.end()), records.end());
    }
    const LetterCase letters(m_codePages.Ansi);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(m_recordLength));
    std::vector<std::uint8_t> changed(static_cast<std::size_t>(m_recordLength));

    WithRecordsInView([&] {
        const std::int32_t total = view != nullptr ? static_cast<std::int32_t>(records.size()) : count;
        for (std::int32_t i = 0; i < total; ++i) {
            const std::int32_t index = view != nullptr ? records[static_cast<std::size_t>(i)] : i;
            if (m_tableFile->ReadRecord(index, image.data()) != m_recordLength)
                continue;  // a record cut short by the end of the file is not shown either
            // Records named by a view are taken whatever their flag, since the view already chose
            // what is shown.
            if (view == nullptr && !m_showDeleted && image[0] != kLiveFlag)
                continue;
            bool anyChange = false;
            bool refused = false;
            std::size_t widths = 0;
            for (TField* field : fields) {
                // Set again for every field because a previous SetAsString pointed the view at
                // changed. Each match is judged on the original text, while all writes gather in
                // changed.
                m_recordInView = image.data();
                std::optional<std::string> text = ReplaceText(field->DisplayText(), request, letters);
                if (!text)
                    continue;
                if (!anyChange)
                    std::memcpy(changed.data(), image.data(), changed.size());
                anyChange = true;
                m_recordInView = changed.data();
                try {
                    field->SetAsString(*text);
                    ++plan.values;
                    widths += static_cast<std::size_t>(std::max(field->Size(), 0));
                } catch (const std::exception& error) {
                    refused = true;
                    if (plan.refused.size() < ReplacePlan::kListedRefusals)
                        plan.refused.push_back({index + 1, field->FieldName(), *text, error.what()});
                    ++plan.refusedCount;
                }
            }
            // A record counts only if every value fitted and its bytes really differ; a
            // replacement that formats back to the same bytes adds no entry.
            if (anyChange && !refused && changed != image) {
                plan.records.push_back(index);
                // An entry, a range's offset and length and its bytes, the memo count.
                plan.undoBytes += 16 + 4 + 8 * fields.size() + widths + 4;
            }
        }
    });
    // For ten records this adds one UndoStep plus 80 bytes.
    plan.undoBytes += sizeof(UndoStep) + plan.records.size() / 2 * 16;  // the entries' spare capacity
    return plan;
}

// Refuses the whole job if the plan had any refusal. It then re-reads each planned record, runs
// ReplaceText again on its current text, writes the record and records the change. On any failure
// the table changes are rolled back, the undo step ends unkept and the change group is rolled
// back, in that order.
TDbf::ReplaceResult TDbf::ApplyReplaceAll(const ReplaceRequest& request, const ReplacePlan& plan, bool undoable)
{
    if (plan.refusedCount > 0)
        throw EBinaryDataSetError("Replace all writes nothing: " + std::to_string(plan.refusedCount) +
                                  " values do not fit their fields");
    ReplaceResult result;
    if (plan.records.empty())
        return result;
    CheckBrowseMode();
    if (!IsWritable())
        DatabaseError("Cannot modify a read-only dataset", Name());
    const std::vector<TField*> fields = ReplaceFields(request);
    const LetterCase letters(m_codePages.Ansi);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(m_recordLength));
    std::vector<std::uint8_t> before(static_cast<std::size_t>(m_recordLength));
    EnsureBackup();

    const std::string label = "Replace all (" + std::to_string(plan.records.size()) +
                              (plan.records.size() == 1 ? " record)" : " records)");
    // The step first: the change group then joins it rather than opening one of its own.
    BeginUndoStep(label, undoable);
    try {
        BeginChangeGroup();
    } catch (...) {
        EndUndoStep(false);
        throw;
    }
    // Commit and rollback of the table's changes are left to an outer caller whose group is
    // already open.
    const bool ownTableGroup = !m_tableFile->InChanges();
    if (ownTableGroup)
        m_tableFile->BeginChanges();
    try {
        WithRecordsInView([&] {
            for (std::int32_t index : plan.records) {
                // The file may have changed since planning; a record now cut short aborts the
                // whole replace.
                if (m_tableFile->ReadRecord(index, image.data()) != m_recordLength)
                    throw EBinaryDataSetError("Replace all: record " + std::to_string(index + 1) +
                                              " is cut short by the end of the file");
                before = image;
                m_recordInView = image.data();
                for (TField* field : fields) {
                    std::optional<std::string> text = ReplaceText(field->DisplayText(), request, letters);
                    if (text)
                        field->SetAsString(*text);
                }
                m_tableFile->WriteRecord(index, image.data());
                // The before and after images go to the undo record.
                RecordChange(index, before.data(), image.data(), {}, "change to record");
                ++result.records;
            }
        });
        if (ownTableGroup)
            m_tableFile->CommitChanges();
        CommitChangeGroup();
    } catch (...) {
        if (ownTableGroup)
            m_tableFile->RollBackChanges();
        EndUndoStep(false);
        RollBackChangeGroup();
        throw;
    }
    // The returned flag tells whether the undo step was kept.
    result.undoable = EndUndoStep(true);
    return result;
}
