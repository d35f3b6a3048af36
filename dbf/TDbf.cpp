// SPDX-License-Identifier: MIT
// The table dataset: opens a table and its memo file and serves the framework's record operations.
#include "TDbf.h"

#include "CharacterText.h"
#include "CodePageChoice.h"
#include "DbfErrors.h"
#include "DbfLayout.h"
#include "DbfPlatform.h"
#include "InOutError.h"
#include "NumberText.h"
#include "TMyBlobFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

// RecordBuffer trailer, after the record image (host byte order, never stored):
//   OFFSET SIZE DESCRIPTION
//        0    4 RecordIndex: 0-based index of the record in the table file
//        4    4 Reserved: -1 after a fetch, 0 after clearing
//        8    1 Flag: a BookmarkFlag
//        9    3 spare, 0 after clearing
// A bookmark is 12 bytes; its first four hold a RecordIndex.

namespace {

constexpr std::int32_t kTrailerSize = 12;
constexpr std::int32_t kTrailerReserved = 4;
constexpr std::int32_t kTrailerFlag = 8;
constexpr std::int32_t kBookmarkSize = 12;
using dbf::layout::kDeletedFlag;
using dbf::layout::kLiveFlag;
constexpr std::uint8_t kBlank = 32;
// Only this many characters of a memo field are taken as its block number.
constexpr std::size_t kMemoNumberChars = 32;

/// True when all size bytes at bytes are blanks; eight at a time (a memo field is ten).
bool AllBlanks(const std::uint8_t* bytes, std::size_t size)
{
    constexpr std::uint64_t kBlanks = 0x2020202020202020u;
    std::uint64_t word = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::memcpy(&word, bytes + i, 8);
        if (word != kBlanks)
            return false;
    }
    if (i == size)
        return true;
    if (size >= 8) {
        std::memcpy(&word, bytes + size - 8, 8);  // the last eight, some seen already
        return word == kBlanks;
    }
    for (; i < size; ++i)
        if (bytes[i] != ' ')
            return false;
    return true;
}

bool fileExists(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

/// Anything at path: a file, a folder, a pipe, a device.
bool pathExists(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

/// A folder, a pipe or a device is no table and no memo file: reading one would fail
/// later, block, or never end.
void refuseIfNotRegular(const std::string& path)
{
    if (pathExists(path) && !fileExists(path))
        throw EFOpenError("Cannot open file \"" + path + "\": it is not a regular file");
}

std::string programFolder()
{
    std::array<char, 4096> path{};
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return {};
    std::string exe(path.data(), static_cast<std::size_t>(length));
    return exe.substr(0, exe.find_last_of('/') + 1);
}

std::size_t nameStart(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::int32_t readInt32(const std::uint8_t* p)
{
    std::int32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

void writeInt32(std::uint8_t* p, std::int32_t value)
{
    std::memcpy(p, &value, sizeof value);
}

}  // namespace

TDbf::TDbf(std::string name) : TDataSet(std::move(name)), m_codePages(CodePagesFromEnvironment()) {}

void TDbf::SetCodePages(TCodePagePair pair)
{
    if (m_tableFile)
        m_tableFile->SetCodePages(pair);
    else
        MapsOfCodePages(pair);  // refuses a pair outside the tables, as an open table does
    m_codePages = pair;
    if (Active())
        DataEvent(TDataEvent::deDataSetChange, 0);
}

TDbf::~TDbf()
{
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; whoever needs the header rewrite's errors
        // closes the dataset first.
    }
    FreeFiles();
}

std::vector<std::string> TDbf::TableFileNames() const
{
    std::vector<std::string> names{FileName()};
    if (m_tableFile)
        names.push_back(m_tableFile->FileName());
    return names;
}

std::vector<std::string> TDbf::MemoFileNames() const
{
    std::vector<std::string> names{MemoFileNameFor(FileName())};
    if (m_memoFile)
        names.push_back(m_memoFile->FileName());
    return names;
}

std::string TDbf::MemoFileNameFor(const std::string& tableFileName)
{
    std::size_t start = nameStart(tableFileName);
    std::size_t dot = tableFileName.find_last_of('.');
    std::string base = (dot != std::string::npos && dot >= start) ? tableFileName.substr(0, dot) : tableFileName;
    std::string memo = base + ".dbt";
    // Whatever lies at the name is the memo file, also a folder or a pipe, so that
    // opening reports it rather than going on without memos.
    if (pathExists(memo))
        return memo;
    // Old DOS programs wrote LOG.DBF with LOG.DBT; on a case-sensitive file system
    // any letter case of the extension is taken, the upper-case one first.
    if (pathExists(base + ".DBT"))
        return base + ".DBT";
    std::string folder = tableFileName.substr(0, start);
    std::string stem = base.substr(start) + ".";
    std::string found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.size() == stem.size() + 3 && name.compare(0, stem.size(), stem) == 0 &&
            SameText(std::string_view(name).substr(stem.size()), "dbt") && pathExists(folder + name) &&
            (found.empty() || name < found))
            found = name;
    }
    return found.empty() ? memo : folder + found;
}

void TDbf::SetShowDeleted(bool value)
{
    if (value == m_showDeleted)
        return;
    m_showDeleted = value;
    Refresh();
}

// --- opening and closing -------------------------------------------------------

void TDbf::SetReadOnly(bool value)
{
    if (value == m_readOnly)
        return;
    // The open mode of the files and the header rewrite at close follow from it.
    if (Active())
        DatabaseError("Cannot perform this operation on an open dataset", Name());
    m_readOnly = value;
}

void TDbf::OpenFiles()
{
    refuseIfNotRegular(m_fileName);
    if (m_searchProgramFolder && !fileExists(m_fileName)) {
        std::string alternative = programFolder() + m_fileName.substr(nameStart(m_fileName));
        if (fileExists(alternative))
            m_fileName = alternative;
    }
    std::string memoFileName = MemoFileNameFor(m_fileName);
    if (!fileExists(m_fileName))
        throw EBinaryDataSetError("Open: Table file not found : " + m_fileName);
    std::uint16_t mode = m_readOnly ? fmReadOnlyShared : fmReadWriteDenyWrite;
    m_rollBackFailure.clear();
    m_memoBeforeCrash.reset();
    const TPagedFile::OpenedHook opened = [this](TPagedFile& file) { FileOpened(file); };
    m_tableFile = std::make_unique<TDbfFile>(m_notices, m_fileName, mode, opened);
    m_tableFile->SetCodePages(m_codePages);
    refuseIfNotRegular(memoFileName);
    if (fileExists(memoFileName))
        m_memoFile = std::make_unique<TDbtFile>(memoFileName, mode, m_tableFile->DbfLevel, opened);
    m_memoBeforeCrash.reset();
    m_memoBlocksKnown = false;
    m_memoExtents.clear();
}

void TDbf::CloseJournal() noexcept
{
    if (m_journal < 0)
        return;
    ::close(m_journal);
    m_journal = -1;
    if (m_rollBackFailure.empty())
        TJournal::Remove(TJournal::PathFor(m_fileName));
}

void TDbf::FreeFiles()
{
    CloseJournal();
    if (!m_tableFile)
        return;
    m_tableFile.reset();
    m_memoFile.reset();
}

void TDbf::LoadFieldDefs()
{
    FieldDefs().Clear();
    if (m_tableFile) {
        m_tableFile->ReadFieldDefs(FieldDefs());
        return;
    }
    try {
        OpenFiles();
        m_tableFile->ReadFieldDefs(FieldDefs());
    } catch (...) {
        FreeFiles();
        throw;
    }
    FreeFiles();
}

void TDbf::OpenTable()
{
    OpenFiles();
    LoadFieldDefs();
    if (DefaultFields())
        CreateFields();
    BindFields(true);
    m_currentIndex = -1;
    m_history.Clear();
    m_step = UndoStep();
    m_stepDepth = 0;
    m_groupStep = false;
    m_backupMade = false;
    m_recordLength = m_tableFile->RecordSize;
    m_bufferSize = m_recordLength + kTrailerSize;
    SetBookmarkSize(kBookmarkSize);
    m_cursorOpen = true;
}

void TDbf::CloseTable()
{
    std::exception_ptr failure;
    if (m_cursorOpen && !m_readOnly && m_tableFile && !m_tableFile->LayoutUncertain() &&
        m_rollBackFailure.empty()) {
        try {
            AsOneChange([this] { m_tableFile->WriteHeader(); });
            // Close is where the user takes the log to be saved: what the system still
            // holds goes to the disk now, and a write it could not make is reported here.
            m_tableFile->SyncToDisk();
            if (m_memoFile)
                m_memoFile->SyncToDisk();
        } catch (...) {
            // The files are still released; the failure is reported afterwards.
            failure = std::current_exception();
        }
    }
    // Undo ends at Close; the backup stays.
    m_history.Clear();
    m_step = UndoStep();
    m_stepDepth = 0;
    m_groupStep = false;
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
    m_cursorOpen = false;
    FreeFiles();
    if (failure)
        std::rethrow_exception(failure);
}

bool TDbf::IsTableOpen()
{
    return m_cursorOpen;
}

bool TDbf::IsWritable()
{
    // A table whose record size does not match its fields is only read, whatever the
    // open mode: its layout is uncertain.
    return !m_readOnly && !(m_tableFile && m_tableFile->LayoutUncertain()) && m_rollBackFailure.empty();
}

// --- counts, buffers and bookmarks -------------------------------------------------

std::int32_t TDbf::TotalRecords()
{
    if (!m_cursorOpen || !m_tableFile)
        DatabaseError("Cannot perform this operation on a closed dataset", Name());
    return m_tableFile->RecordCount();
}

std::int32_t TDbf::CurrentRecordNumber()
{
    UpdateCursorPos();
    return m_currentIndex < 0 ? 1 : m_currentIndex + 1;
}

TRecordBuffer TDbf::NewRecordBuffer()
{
    return new std::uint8_t[static_cast<std::size_t>(m_bufferSize)];
}

void TDbf::DisposeRecordBuffer(TRecordBuffer buffer)
{
    delete[] buffer;
}

void TDbf::ClearRecordBuffer(TRecordBuffer buffer)
{
    // Blanks, as dBase writes a new record: every reader takes a field of blanks as
    // empty, while zero bytes in a numeric field are no number to some of them.
    std::memset(buffer, kBlank, static_cast<std::size_t>(m_recordLength));
    std::memset(buffer + m_recordLength, 0, kTrailerSize);
    buffer[0] = kLiveFlag;
}

void TDbf::ReadBookmark(TRecordBuffer buffer, std::uint8_t* bookmark)
{
    std::memcpy(bookmark, buffer + m_recordLength, sizeof(std::int32_t));
}

void TDbf::WriteBookmark(TRecordBuffer buffer, const std::uint8_t* bookmark)
{
    std::memcpy(buffer + m_recordLength, bookmark, sizeof(std::int32_t));
}

BookmarkFlag TDbf::ReadBookmarkFlag(TRecordBuffer buffer)
{
    return static_cast<BookmarkFlag>(buffer[m_recordLength + kTrailerFlag]);
}

void TDbf::WriteBookmarkFlag(TRecordBuffer buffer, BookmarkFlag flag)
{
    buffer[m_recordLength + kTrailerFlag] = static_cast<std::uint8_t>(flag);
}

// --- the cursor ----------------------------------------------------------------------

void TDbf::MoveBeforeFirst()
{
    m_currentIndex = -1;
}

void TDbf::MoveAfterLast()
{
    m_currentIndex = m_tableFile->RecordCount();
}

void TDbf::ReportException(const std::exception& error)
{
    ShowPlainMessage(m_notices, error.what());
}

void TDbf::MoveToBookmark(const std::uint8_t* bookmark)
{
    std::int32_t index = readInt32(bookmark);
    if (index < 0 || index >= m_tableFile->RecordCount())
        throw EBinaryDataSetError("Bookmark " + std::to_string(index) + " not found");
    m_currentIndex = index;
}

void TDbf::MoveToRecord(std::int32_t recordNumber)
{
    // The framework passes a number from 1 to the record count.
    m_currentIndex = std::clamp(recordNumber - 1, 0, std::max(m_tableFile->RecordCount() - 1, 0));
}

void TDbf::MoveToBufferRecord(TRecordBuffer buffer)
{
    MoveToBookmark(buffer + m_recordLength);
}

FetchResult TDbf::FetchRecord(TRecordBuffer buffer, FetchMode mode, bool checkFlag)
{
    const std::int32_t count = m_tableFile->RecordCount();
    if (count < 1)
        return FetchResult::fetchEof;
    for (;;) {
        FetchResult result = FetchResult::fetchOk;
        switch (mode) {
        case FetchMode::fetchCurrent:
            if (m_currentIndex >= count || m_currentIndex < 0)
                result = FetchResult::fetchError;
            break;
        case FetchMode::fetchNext:
            if (m_currentIndex < count - 1)
                ++m_currentIndex;
            else
                result = FetchResult::fetchEof;
            break;
        case FetchMode::fetchPrior:
            if (m_currentIndex > 0)
                --m_currentIndex;
            else
                result = FetchResult::fetchBof;
            break;
        }
        if (result != FetchResult::fetchOk) {
            if (result == FetchResult::fetchError && checkFlag)
                throw EBinaryDataSetError("GetRecord: Invalid record");
            return result;
        }
        m_tableFile->ReadRecord(m_currentIndex, buffer);
        ClearCalcFields(buffer);
        CalculateFields(buffer);
        std::uint8_t* trailer = buffer + m_recordLength;
        writeInt32(trailer, m_currentIndex);
        writeInt32(trailer + kTrailerReserved, -1);
        trailer[kTrailerFlag] = static_cast<std::uint8_t>(BookmarkFlag::bookmarkCurrent);
        if (m_showDeleted || buffer[0] == kLiveFlag)
            return FetchResult::fetchOk;
        // A hidden current record is no error, whatever the check flag says.
        if (mode == FetchMode::fetchCurrent)
            return FetchResult::fetchError;
    }
}

// --- writing -----------------------------------------------------------------------

void TDbf::PostRecord()
{
    if (!m_cursorOpen || !m_tableFile)
        DatabaseError("Cannot perform this operation on a closed dataset", Name());
    if (State() == TDataSetState::dsEdit) {
        std::vector<std::uint8_t> before(static_cast<std::size_t>(m_recordLength));
        if (m_tableFile->ReadRecord(m_currentIndex, before.data()) != m_recordLength)
            throw EBinaryDataSetError("Cannot change record " + std::to_string(m_currentIndex + 1) +
                                      ": it is cut short by the end of the file");
        m_tableFile->WriteRecord(m_currentIndex, ActiveBuffer());
        RecordChange(m_currentIndex, before.data(), ActiveBuffer(), m_memosBeforePost, "change to record");
    } else {
        AppendBuffer(ActiveBuffer());
        RecordAppend(m_currentIndex);
    }
}

void TDbf::AppendBuffer(TRecordBuffer buffer)
{
    MoveAfterLast();
    buffer[0] = kLiveFlag;
    m_tableFile->AppendRecord(buffer);
}

void TDbf::DeleteRecord()
{
    if (!m_cursorOpen || !m_tableFile)
        DatabaseError("Cannot perform this operation on a closed dataset", Name());
    EnsureBackup();
    TRecordBuffer buffer = ActiveBuffer();
    const std::uint8_t flag = buffer[0];
    std::vector<std::uint8_t> before(buffer, buffer + m_recordLength);
    buffer[0] = kDeletedFlag;
    try {
        AsOneChange([&] { m_tableFile->WriteRecord(m_currentIndex, buffer); });
    } catch (...) {
        buffer[0] = flag;  // the record in the file is unchanged; so is the one shown
        throw;
    }
    RecordChange(m_currentIndex, before.data(), buffer, {}, "deletion of record");
    Resync();
}

void TDbf::BeginPostWrites()
{
    // Before anything is written: a backup that cannot be made stops the post.
    EnsureBackup();
    m_memosBeforePost.clear();
    TRecordBuffer buffer = ActiveBuffer();
    m_imageBeforePost.assign(buffer, buffer + m_recordLength);
    m_memosOfPost.clear();
    m_inPost = true;
    if (ChangeGroupDepth() > 0)
        m_postStart = MarkChange();
    else
        BeginChange();
}

void TDbf::CommitPostWrites()
{
    if (ChangeGroupDepth() == 0) {
        try {
            CommitChange();
        } catch (...) {
            // The files are as they were; so go the memo fields of the record shown.
            RollBackPostWrites();
            throw;
        }
    }
    m_inPost = false;
    m_memosOfPost.clear();
    if (!m_memoBlocksKnown)
        return;
    try {
        // The record now refers to its new memos instead of its old ones.
        if (State() == TDataSetState::dsEdit) {
            for (std::int32_t block : MemoBlocksOf(m_imageBeforePost.data())) {
                auto at = std::find_if(m_memoExtents.begin(), m_memoExtents.end(),
                                       [block](const MemoExtent& e) { return e.block == block; });
                if (at != m_memoExtents.end())
                    m_memoExtents.erase(at);
            }
        }
        for (std::int32_t block : MemoBlocksOf(ActiveBuffer()))
            AddMemoExtent(block);
    } catch (const std::exception&) {
        // The post is written; the memos in use are read afresh when next needed.
        m_memoBlocksKnown = false;
        m_memoExtents.clear();
    }
}

void TDbf::RollBackPostWrites() noexcept
{
    m_inPost = false;
    m_memosOfPost.clear();
    m_memosBeforePost.clear();
    if (ChangeGroupDepth() > 0)
        RollBackChangeTo(m_postStart);
    else
        RollBackChange();
    // The memo fields go back to the blocks they had; the user's values stay.
    if (TRecordBuffer buffer = ActiveBuffer(); buffer != nullptr && !m_imageBeforePost.empty())
        std::memcpy(buffer, m_imageBeforePost.data(), m_imageBeforePost.size());
}

void TDbf::BeginChangeGroupWrites()
{
    BeginChange();
    BeginGroupStep();
}

void TDbf::CommitChangeGroupWrites()
{
    CommitChange();
    EndGroupStep(true);
}

void TDbf::RollBackChangeGroupWrites() noexcept
{
    EndGroupStep(false);
    RollBackChange();
    // The posts of the group kept the memos in use up to date; they are read afresh.
    m_memoBlocksKnown = false;
    m_memoExtents.clear();
}

// --- atomic changes ------------------------------------------------------------------

template <typename Writes>
void TDbf::AsOneChange(Writes&& writes)
{
    if (ChangeGroupDepth() > 0 && m_tableFile->InChanges()) {
        const ChangePoint point = MarkChange();
        try {
            writes();
        } catch (...) {
            RollBackChangeTo(point);
            throw;
        }
        return;
    }
    BeginChange();
    try {
        writes();
    } catch (...) {
        RollBackChange();
        throw;
    }
    CommitChange();
}

TDbf::ChangePoint TDbf::MarkChange() const
{
    ChangePoint point;
    if (m_tableFile) {
        point.table = m_tableFile->MarkChanges();
        point.header = m_tableFile->Header;
    }
    if (m_memoFile) {
        point.memo = m_memoFile->MarkChanges();
        point.memoHeader = m_memoFile->MemoHeader;
    }
    return point;
}

void TDbf::RollBackChangeTo(const ChangePoint& point) noexcept
{
    if (m_tableFile) {
        m_tableFile->RollBackChangesTo(point.table);
        m_tableFile->Header = point.header;
    }
    if (m_memoFile) {
        m_memoFile->RollBackChangesTo(point.memo);
        m_memoFile->MemoHeader = point.memoHeader;
    }
}

void TDbf::BeginChange()
{
    if (!m_rollBackFailure.empty())
        throw EInOutError(m_rollBackFailure, kInOutFileAccessDenied);
    if (m_tableFile)
        m_tableFile->BeginChanges();
    if (m_memoFile)
        m_memoFile->BeginChanges();
    m_changeStart = MarkChange();
}

void TDbf::RollBackChange() noexcept
{
    if (m_tableFile) {
        m_tableFile->RollBackChanges();
        m_tableFile->Header = m_changeStart.header;
    }
    if (m_memoFile) {
        m_memoFile->RollBackChanges();
        m_memoFile->MemoHeader = m_changeStart.memoHeader;
    }
}

void TDbf::CommitChange()
{
    // The files in the order they are written: memo blocks and the memo header before
    // the record that points at them.
    std::vector<TPagedFile*> files;
    if (m_memoFile && m_memoFile->HasPendingChange())
        files.push_back(m_memoFile.get());
    if (m_tableFile && m_tableFile->HasPendingChange())
        files.push_back(m_tableFile.get());
    if (files.empty()) {
        RollBackChange();
        return;
    }
    const std::string journal = TJournal::PathFor(m_fileName);
    std::vector<TJournalPart> parts;
    try {
        // The table's part first: a reader finds the memo part by the table's.
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            parts.push_back((*it)->PendingChange());
        if (m_journal < 0)
            m_journal = TJournal::Create(journal);
        TJournal::Write(m_journal, journal, parts);
    } catch (...) {
        // Nothing reached the table or the memo file.
        RollBackChange();
        throw;
    }

    int error = 0;
    TPagedFile* failed = nullptr;
    for (TPagedFile* file : files) {
        error = file->ApplyChanges();
        if (error == 0) {
            NotifyFileEvent({FileEvent::Sync, file->FileName(), file->Stream->Handle(), 0, nullptr, 0});
            if (::fdatasync(file->Stream->Handle()) != 0 && errno != EINVAL)
                error = errno;
        }
        if (error != 0) {
            failed = file;
            break;
        }
    }
    // Emptying the journal is the commit point.
    if (error == 0) {
        error = TJournal::Clear(m_journal, journal);
        if (error != 0)
            failed = files.back();
    }
    if (error == 0) {
        for (TPagedFile* file : files)
            file->EndChanges();
        return;
    }

    // Put the files back from the bytes the journal keeps, the table's first; a file the
    // failed write never reached (or changed nothing of) needs nothing.
    std::string undoFailure;
    const auto failedAt = static_cast<std::size_t>(std::find(files.begin(), files.end(), failed) - files.begin());
    const std::size_t changedFiles = failedAt + (failed->ApplyTouchedFile() ? 1 : 0);
    for (std::size_t i = 0; i < files.size() && undoFailure.empty(); ++i) {
        TPagedFile* file = files[files.size() - 1 - i];
        if (files.size() - 1 - i >= changedFiles)
            continue;
        if (const int undo = TJournal::PlayBack(parts[i], file->Stream->Handle(), file->FileName()); undo != 0)
            undoFailure = "Cannot undo the failed change of \"" + file->FileName() + "\": " +
                          std::generic_category().message(undo) +
                          "; the log is read-only until it is opened again";
    }
    RollBackChange();
    if (!undoFailure.empty()) {
        // The journal stays: the next open puts the files back from it.
        m_rollBackFailure = undoFailure;
        throw EInOutError(undoFailure, inOutCodeFromErrno(EIO, false));
    }
    TJournal::Clear(m_journal, journal);
    raiseFileError(error, failed->FileName());
}

namespace {

/// Whether a program holds the table open for writing (the lock writable opens take).
bool writerHolds(int fd)
{
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(fd, LOCK_UN);
    return false;
}

std::string baseNameOf(const std::string& path)
{
    return path.substr(nameStart(path));
}

}  // namespace

void TDbf::FileOpened(TPagedFile& file)
{
    if (m_tableFile) {
        // The memo file: shown as it was, when the table is.
        if (m_memoBeforeCrash)
            file.PresentBefore(*m_memoBeforeCrash);
        m_memoBeforeCrash.reset();
        return;
    }
    const std::string journal = TJournal::PathFor(m_fileName);
    TJournal::Contents contents = TJournal::Read(journal);
    if (contents.state == TJournal::State::none)
        return;
    if (contents.state == TJournal::State::torn) {
        // Cut short while being written: no file was written after it.
        if (!m_readOnly)
            TJournal::Remove(journal);
        return;
    }
    const int fd = file.Stream->Handle();
    // While another program writes the table the journal is its running change's.
    if (m_readOnly && writerHolds(fd))
        return;

    const std::string memoFileName = MemoFileNameFor(m_fileName);
    const TJournalPart* tablePart = nullptr;
    const TJournalPart* memoPart = nullptr;
    bool known = !contents.parts.empty();
    for (const TJournalPart& part : contents.parts) {
        if (part.name == baseNameOf(m_fileName) && tablePart == nullptr)
            tablePart = &part;
        else if (part.name == baseNameOf(memoFileName) && memoPart == nullptr)
            memoPart = &part;
        else
            known = false;
    }
    bool matches = known && (tablePart == nullptr || TJournal::Matches(*tablePart, fd));
    int memoFd = -1;
    if (matches && memoPart != nullptr) {
        memoFd = ::open(memoFileName.c_str(), (m_readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        matches = memoFd >= 0 && TJournal::Matches(*memoPart, memoFd);
    }
    if (!matches) {
        if (memoFd >= 0)
            ::close(memoFd);
        // Another program wrote the files since: playing the journal back would undo its work.
        std::string text = "The journal \"" + journal + "\" does not match the log \"" + m_fileName +
                           "\" any more (another program changed it); it was not played back";
        if (!m_readOnly) {
            const std::string aside = TJournal::KeepAside(journal);
            if (!aside.empty())
                text += " and is kept as \"" + aside + "\"";
        }
        ShowPlainMessage(m_notices, text + ".");
        return;
    }
    if (m_readOnly) {
        if (memoFd >= 0)
            ::close(memoFd);
        if (tablePart != nullptr)
            file.PresentBefore(*tablePart);
        if (memoPart != nullptr)
            m_memoBeforeCrash = std::make_unique<TJournalPart>(*memoPart);
        return;
    }
    int undo = 0;
    std::string failedFile;
    if (memoPart != nullptr) {
        undo = TJournal::PlayBack(*memoPart, memoFd, memoFileName);
        failedFile = memoFileName;
    }
    if (memoFd >= 0)
        ::close(memoFd);
    if (undo == 0 && tablePart != nullptr) {
        undo = TJournal::PlayBack(*tablePart, fd, m_fileName);
        failedFile = m_fileName;
    }
    if (undo != 0)
        throw EInOutError("Cannot undo the interrupted change of \"" + failedFile + "\": " +
                              std::generic_category().message(undo),
                          inOutCodeFromErrno(undo, false));
    TJournal::Remove(journal);
    ShowPlainMessage(m_notices, "The last change to \"" + m_fileName +
                     "\" was interrupted (the program or the computer stopped); it was undone, and the log is as it was before it.");
}

// --- field values ----------------------------------------------------------------------

bool TDbf::LoadFieldValue(const TField& field, void* destination)
{
    TRecordBuffer buffer = RecordInUse();
    if (buffer == nullptr || !m_tableFile)
        return false;
    const int index = field.FieldNo() - 1;
    if (index < 0 || index >= static_cast<int>(m_tableFile->FieldInfos().size()))
        return false;
    if (destination != nullptr)
        return m_tableFile->DecodeField(index, field.DataType(), buffer, destination);
    // Asked only whether there is a value: the logical kind says yes, the others no.
    if (field.DataType() == TFieldType::ftBoolean) {
        std::uint16_t scratch = 0;
        return m_tableFile->DecodeField(index, field.DataType(), buffer, &scratch);
    }
    return false;
}

std::string_view TDbf::LoadFieldText(const TField& field, char* scratch)
{
    if (field.DataType() != TFieldType::ftString)
        return TDataSet::LoadFieldText(field, scratch);
    TRecordBuffer buffer = RecordInUse();
    if (buffer == nullptr || !m_tableFile)
        return {};
    // The field index is checked there, once.
    return m_tableFile->CharacterFieldText(field.FieldNo() - 1, buffer, scratch);
}

void TDbf::LoadFieldTexts(std::span<const TField* const> fields, std::span<std::string_view> texts,
                          std::uint64_t* printable)
{
    TRecordBuffer buffer = Active() ? RecordInUse() : nullptr;
    if (buffer == nullptr || !m_tableFile) {
        TDataSet::LoadFieldTexts(fields, texts, printable);
        return;
    }
    // Held here, not read through the table each field: the compiler cannot tell that
    // writing a view leaves them unchanged.
    const TTextPlace* const places = m_tableFile->TextPlaces().data();
    const std::size_t placeCount = m_tableFile->TextPlaces().size();
    const std::uint8_t* const toAnsi = m_tableFile->CodePageMapsInUse().ToAnsi;
    const auto load = [&]<bool Telling>(std::uint64_t& known) {
        std::uint64_t bit = 1;  // texts[i]'s, 0 past the 64th
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const TField& field = *fields[i];
            char* const scratch = TextScratch(field);
            const auto index = static_cast<std::size_t>(field.FieldNo() - 1);
            // What TStringField::AsStringView gives, without its two calls; any other field,
            // or a field number out of range (which it reports), goes through AsStringView.
            if (scratch != nullptr && &field.DataSet() == this && field.DataType() == TFieldType::ftString &&
                index < placeCount) {
                std::string_view text;
                if constexpr (Telling) {
                    bool isPrintable = false;
                    text = TDbfFile::CharacterFieldText(places[index], buffer, scratch, toAnsi, isPrintable);
                    known |= isPrintable ? bit : 0;
                } else {
                    text = TDbfFile::CharacterFieldText(places[index], buffer, scratch, toAnsi);
                }
                texts[i] = text.substr(0, static_cast<std::size_t>(std::max(field.Size(), 0)));
            } else {
                texts[i] = field.AsStringView();
            }
            if constexpr (Telling)
                bit <<= 1;
        }
    };
    // The bits are gathered only for a reader that asks for them.
    std::uint64_t known = 0;
    if (printable != nullptr)
        load.template operator()<true>(known);
    else
        load.template operator()<false>(known);
    if (printable != nullptr)
        *printable = known;
}

void TDbf::StoreFieldValue(TField& field, const void* value)
{
    if (field.FieldNo() < 1 || value == nullptr || !m_tableFile)
        return;
    TRecordBuffer buffer = RecordInUse();
    if (buffer == nullptr)
        return;
    const int index = field.FieldNo() - 1;
    // The codec converts a character value to OEM in place; the caller's value stays as given.
    if (field.DataType() == TFieldType::ftString) {
        std::string text(static_cast<const char*>(value));
        m_tableFile->EncodeField(index, field.DataType(), text.data(), buffer);
    } else {
        alignas(8) std::uint8_t scratch[8] = {};
        std::size_t size = 0;
        switch (field.DataType()) {
        case TFieldType::ftSmallint: size = 2; break;
        case TFieldType::ftBoolean: size = 2; break;
        case TFieldType::ftInteger: size = 4; break;
        case TFieldType::ftDate: size = 4; break;
        case TFieldType::ftLargeint: size = 8; break;
        case TFieldType::ftFloat: size = 8; break;
        default: break;
        }
        std::memcpy(scratch, value, size);
        m_tableFile->EncodeField(index, field.DataType(), scratch, buffer);
    }
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<std::intptr_t>(&field));
}

bool TDbf::FieldValueFits(const TField& field, const void* value)
{
    const int index = field.FieldNo() - 1;
    if (!m_tableFile || index < 0 || index >= static_cast<int>(m_tableFile->FieldInfos().size()))
        return TDataSet::FieldValueFits(field, value);
    const TMyFieldInfo& info = m_tableFile->FieldInfos()[static_cast<std::size_t>(index)];
    if (info.FieldSize <= 0)
        return true;  // a field without width limits nothing here; storing it says more
    const auto fits = [&info](std::size_t length) { return length <= static_cast<std::size_t>(info.FieldSize); };
    switch (field.DataType()) {
    case TFieldType::ftString:
        return fits(std::strlen(static_cast<const char*>(value)));
    case TFieldType::ftSmallint: {
        std::int16_t number = 0;
        std::memcpy(&number, value, sizeof number);
        return fits(std::to_string(number).size());
    }
    case TFieldType::ftInteger: {
        std::int32_t number = 0;
        std::memcpy(&number, value, sizeof number);
        return fits(std::to_string(number).size());
    }
    case TFieldType::ftLargeint: {
        std::int64_t number = 0;
        std::memcpy(&number, value, sizeof number);
        return fits(std::to_string(number).size());
    }
    case TFieldType::ftFloat: {
        double number = 0;
        std::memcpy(&number, value, sizeof number);
        const std::string stored = FloatToFieldText(number, info.FieldSize, info.FieldDecimals);
        return fits(stored.size()) &&
               (stored.find('E') == std::string::npos || static_cast<double>(FieldTextToFloat(stored)) == number);
    }
    default:
        return true;
    }
}

// --- memo streams ----------------------------------------------------------------------

std::int32_t TDbf::MemoBlockOf(const TField& field) const
{
    TRecordBuffer buffer = ActiveBuffer();
    const int index = field.FieldNo() - 1;
    if (buffer == nullptr || !m_tableFile || index < 0 || index >= static_cast<int>(m_tableFile->FieldInfos().size()))
        return 0;
    // Most records have no memo: a field of blanks is block 0 without decoding it.
    const TMyFieldInfo& info = m_tableFile->FieldInfos()[static_cast<std::size_t>(index)];
    const std::int32_t inside = std::clamp(m_tableFile->RecordSize - info.FieldOffset, 0, info.FieldSize);
    if (inside > 0 && info.FieldOffset >= 0 && AllBlanks(buffer + info.FieldOffset, static_cast<std::size_t>(inside)))
        return 0;
    // A field is at most 255 bytes, so its decoded text fits with its NUL (which the
    // decoding writes: the array is left as it is, not cleared for every memo read).
    std::array<char, 256> text;
    m_tableFile->DecodeField(index, TFieldType::ftString, buffer, text.data());
    std::string_view number(text.data());
    return FieldTextToInteger(number.substr(0, kMemoNumberChars), 0);
}

std::unique_ptr<TStream> TDbf::CreateMemoStream(TField& field, TBlobStreamMode mode)
{
    auto stream = std::make_unique<TMyBlobFile>(mode, *this, field);
    stream->BlockNumber = MemoBlockOf(field);
    if (m_memoFile)
        stream->ReadWhole = m_memoFile->ReadMemo(stream->BlockNumber, *stream);
    stream->ReadSize = static_cast<std::int32_t>(stream->Size());
    stream->SetPosition(0);
    return stream;
}

void TDbf::LoadMemoText(TField& field, std::string& text)
{
    text.clear();
    const std::int32_t block = MemoBlockOf(field);
    if (m_memoFile && block != 0)
        m_memoFile->ReadMemoText(block, text);
}

void TDbf::StoreMemoText(TField& field, std::string_view text)
{
    std::unique_ptr<TStream> stream = CreateMemoStream(field, TBlobStreamMode::bmWrite);
    auto& blob = static_cast<TMyBlobFile&>(*stream);
    // The stream holds the memo it replaces: the text undo puts back.
    if (m_inPost)
        m_memosBeforePost.emplace_back(field.FieldNo() - 1, blob.AsString());
    blob.SetPosition(0);
    if (!text.empty())
        blob.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    blob.Store();
}

void TDbf::StoreMemo(TMyBlobFile& blob)
{
    TRecordBuffer buffer = ActiveBuffer();
    const int index = blob.MemoField.FieldNo() - 1;
    if (!m_tableFile || buffer == nullptr || index < 0 ||
        index >= static_cast<int>(m_tableFile->FieldInfos().size()))
        return;
    if (!IsWritable())
        DatabaseError("Cannot modify a read-only dataset", Name());
    std::int32_t block = 0;
    if (blob.Size() > 0) {
        // The engine never creates a memo file, so a text has nowhere to go; an empty
        // one simply leaves the field without a memo.
        if (!m_memoFile)
            throw EBinaryDataSetError("Cannot store memo text: the table has no memo file " +
                                      MemoFileNameFor(m_fileName));
        const std::int32_t own = blob.BlockNumber;
        const MemoPlace place =
            m_memoFile->PlaceMemo(blob.BlockNumber, blob.ReadWhole ? blob.ReadSize : 0, blob.Size(),
                                  [this, own](std::int64_t first, std::int64_t count) {
                                      return MemoBlockInUse(first, count, own);
                                  });
        block = static_cast<std::int32_t>(place.block);
        // The block number must fit the field before anything is written: a memo whose
        // number the record cannot hold would be lost in the memo file.
        std::vector<std::uint8_t> trial(buffer, buffer + m_recordLength);
        std::int32_t number = block;
        m_tableFile->EncodeField(index, TFieldType::ftInteger, &number, trial.data());
        m_memoFile->WriteMemoAt(place, blob);
        if (m_inPost)
            m_memosOfPost.push_back({place.block, place.blocks});
    }
    blob.BlockNumber = block;
    m_tableFile->EncodeField(index, TFieldType::ftInteger, &block, buffer);
}

std::vector<std::int32_t> TDbf::MemoBlocksOf(const std::uint8_t* record) const
{
    std::vector<std::int32_t> blocks;
    std::array<char, 256> text{};
    for (int i = 0; i < FieldCount(); ++i) {
        const TField& field = Fields(i);
        const int index = field.FieldNo() - 1;
        if (field.DataType() != TFieldType::ftMemo || index < 0 ||
            index >= static_cast<int>(m_tableFile->FieldInfos().size()))
            continue;
        m_tableFile->DecodeField(index, TFieldType::ftString, record, text.data());
        const std::int32_t block = FieldTextToInteger(std::string_view(text.data()).substr(0, kMemoNumberChars), 0);
        if (block > 0)
            blocks.push_back(block);
    }
    return blocks;
}

void TDbf::AddMemoExtent(std::int32_t block)
{
    if (m_memoFile)
        m_memoExtents.push_back({block, m_memoFile->MemoBlocks(block)});
}

std::int64_t TDbf::MemoBlockInUse(std::int64_t first, std::int64_t count, std::int32_t own)
{
    if (!m_memoBlocksKnown) {
        // Every record counts, deleted ones too: their memos come back with them.
        m_memoExtents.clear();
        std::vector<std::uint8_t> record(static_cast<std::size_t>(m_recordLength), 0);
        const std::int32_t records = m_tableFile->RecordCount();
        for (std::int32_t i = 0; i < records; ++i) {
            if (m_tableFile->ReadRecord(i, record.data()) != m_recordLength)
                continue;  // a record cut off by the end of the file reads as nothing here
            for (std::int32_t block : MemoBlocksOf(record.data()))
                AddMemoExtent(block);
        }
        m_memoBlocksKnown = true;
    }
    // A memo in the way is one a reader of another record would see change: its blocks
    // overlap the range.  The replaced memo itself is not in the way.
    const std::int64_t end = first + count;
    std::int64_t past = -1;
    bool ownSkipped = own <= 0;
    for (const MemoExtent& e : m_memoExtents) {
        if (!ownSkipped && e.block == own) {
            ownSkipped = true;
            continue;
        }
        if (e.block < end && e.block + e.blocks > first)
            past = std::max(past, e.block + e.blocks);
    }
    for (const MemoExtent& e : m_memosOfPost)
        if (e.block < end && e.block + e.blocks > first)
            past = std::max(past, e.block + e.blocks);
    return past;
}
