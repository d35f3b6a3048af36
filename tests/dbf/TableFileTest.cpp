// SPDX-License-Identifier: MIT
// The table file: header checks and repairs, descriptors, records, the header rewrite, hostile files.
#include "DbfErrors.h"
#include "TDbfFile.h"
#include "TableImage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

using namespace testimage;

namespace {

// The field lengths 10, 8 and 1, plus one leading byte, give a 20-byte record with the fields at
// offsets 1, 11 and 19. Only the version byte varies between callers.
Table ThreeFields(std::uint8_t version = 3)
{
    Table t;
    t.version = version;
    t.fields = {{"CALL", 'C', 10}, {"QSO_DATE", 'D', 8}, {"QSL", 'L', 1}};
    return t;
}

/// The message of the engine error that opening and describing path raises, or "".
std::string OpenFailure(const std::string& path, std::uint16_t mode = fmReadOnlyShared)
{
    // The empty string comes back only when both the open and the descriptor read succeed. The
    // handler catches Exception, so stream, open and engine errors all yield their text.
    try {
        TDbfFile file(nullptr, path, mode);
        TFieldDefs defs;
        file.ReadFieldDefs(defs);
    } catch (const Exception& error) {
        return error.what();
    }
    return "";
}

}  // namespace

// Version bytes 3 and 131 give level 0, 5 gives level 2, and every other byte listed gives level
// 1. Every one of them still yields the three descriptors.
TEST(TableFile, VersionByteSelectsLevel)
{
    const struct {
        std::uint8_t version;
        int level;
    } cases[] = {{3, 0}, {131, 0}, {5, 2}, {4, 1}, {48, 1}, {123, 1}, {139, 1}, {142, 1}, {245, 1}};
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.version));
        // The same file name is rewritten for each case, so each open sees only that case's image.
        const std::string path = dir.Write("t.dbf", ThreeFields(c.version).Build());
        TDbfFile file(nullptr, path, fmReadOnlyShared);
        EXPECT_EQ(file.DbfLevel, c.level);
        TFieldDefs defs;
        file.ReadFieldDefs(defs);
        EXPECT_EQ(defs.Count(), 3);
    }
}

TEST(TableFile, DescriptorsGiveDefinitionsAndLayout)
{
    TempDir dir;
    for (const std::uint8_t version : {std::uint8_t{3}, std::uint8_t{5}}) {
        SCOPED_TRACE(int(version));
        Table t;
        t.version = version;
        t.fields = {{"CALL", 'C', 10}, {"FREQ", 'N', 8, 3}, {"QSL", 'L', 1}};
        MessageRecorder messages;
        TDbfFile file(nullptr, dir.Write("t.dbf", t.Build()), fmReadOnlyShared);
        // Level 2 uses a 68-byte fixed header and 48-byte descriptors, and level 0 uses 32 and 32.
        // One terminator byte follows either way, giving 68 + 144 + 1 = 213 against 32 + 96 + 1 =
        // 129.
        EXPECT_EQ(file.HeaderSize, version == 5 ? 68 + 48 * 3 + 1 : 32 + 32 * 3 + 1);
        TFieldDefs defs;
        file.ReadFieldDefs(defs);
        ASSERT_EQ(defs.Count(), 3);
        EXPECT_EQ(defs[0].Name, "CALL");
        EXPECT_EQ(defs[0].DataType, TFieldType::ftString);
        EXPECT_EQ(defs[0].Size, 10);
        // A numeric field with decimals becomes ftFloat with Size 0, so its 3 decimals are kept
        // only in FieldInfos.
        EXPECT_EQ(defs[1].DataType, TFieldType::ftFloat);
        EXPECT_EQ(defs[1].Size, 0);
        EXPECT_FALSE(defs[2].Required);
        ASSERT_EQ(file.FieldInfos().size(), 3u);
        // Offsets start at 1 because the record's first byte comes before the fields. That gives
        // 1, then 1 + 10 = 11, then 11 + 8 = 19, and RecordSize 19 + 1 = 20.
        EXPECT_EQ(file.FieldInfos()[0].FieldOffset, 1);
        EXPECT_EQ(file.FieldInfos()[1].FieldOffset, 11);
        EXPECT_EQ(file.FieldInfos()[1].FieldDecimals, 3);
        EXPECT_EQ(file.FieldInfos()[2].FieldOffset, 19);
        EXPECT_EQ(file.RecordSize, 20);
        // A second call gives the same result.
        TFieldDefs again;
        // Reading the definitions a second time must not append another set of FieldInfos, which
        // would double their count to 6.
        file.ReadFieldDefs(again);
        EXPECT_EQ(again.Count(), 3);
        EXPECT_EQ(file.FieldInfos().size(), 3u);
        // A well-formed table raises no notice through the message hook at all, on either read.
        EXPECT_TRUE(messages.messages.empty());
    }
}

// The cases pin the boundaries for 'N': decimals make it ftFloat, length 4 gives ftSmallint, 5 and
// 9 give ftInteger, and 10 gives ftLargeint. Lowercase 'n' and 'B' come back as ftString.
TEST(TableFile, TypeLettersMapToKinds)
{
    const struct {
        char letter;
        int length, decimals;
        TFieldType type;
    } cases[] = {
        {'C', 30, 0, TFieldType::ftString},  {'D', 8, 0, TFieldType::ftDate},
        {'F', 10, 0, TFieldType::ftFloat},   {'L', 1, 0, TFieldType::ftBoolean},
        {'M', 10, 0, TFieldType::ftMemo},    {'N', 3, 1, TFieldType::ftFloat},
        {'N', 4, 0, TFieldType::ftSmallint}, {'N', 5, 0, TFieldType::ftInteger},
        {'N', 9, 0, TFieldType::ftInteger},  {'N', 10, 0, TFieldType::ftLargeint},
        {'n', 5, 0, TFieldType::ftString},   {'B', 10, 0, TFieldType::ftString},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + std::to_string(c.length) + "." + std::to_string(c.decimals));
        EXPECT_EQ(FieldTypeFromLetter(c.letter, c.length, c.decimals), c.type);
    }
}

// The descriptor's name area is 11 bytes at level 0 and 32 at level 2. A name that fills it with
// no NUL is read as the full area, and nothing beyond the area joins it.
TEST(TableFile, NameAreaWithoutNulIsTakenWhole)
{
    TempDir dir;
    for (const std::uint8_t version : {std::uint8_t{3}, std::uint8_t{5}}) {
        Table t;
        t.version = version;
        const std::string full(version == 5 ? 32 : 11, 'N');
        t.fields = {{full + "EXTRA", 'C', 4}};
        TDbfFile file(nullptr, dir.Write("t.dbf", t.Build()), fmReadOnlyShared);
        TFieldDefs defs;
        file.ReadFieldDefs(defs);
        EXPECT_EQ(defs[0].Name, full);
    }
}

// The field count follows from the header size as (header size - fixed part) / descriptor size,
// truncated toward zero. At level 0, header size 0 gives (0 - 32) / 32 = -1, 1 gives 0, and 65535
// gives 65503 / 32 = 2046.
TEST(TableFile, FieldCountMustLieBetweenOneAnd255)
{
    const struct {
        std::uint8_t version;
        int headerSize;
        std::string count;  // "" when the table opens
    } cases[] = {
        {3, 0, "-1"},  {3, 1, "0"},    {3, 63, "0"},     {3, 32 + 32 * 256, "256"},
        {5, 20, "-1"}, {5, 115, "0"},  {3, 65535, "2046"}, {3, 32 + 32 * 255 + 1, ""},
        {5, 68 + 48 * 3 + 1, ""},      {3, 32 + 32 * 5 + 1, ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.headerSize));
        Table t;
        t.version = c.version;
        // 255 descriptors are always written, so the header size alone decides how many are read.
        for (int i = 0; i < 255; ++i)
            t.fields.push_back({"F" + std::to_string(i), 'C', 1});
        t.headerSize = c.headerSize;
        MessageRecorder quiet;
        const std::string path = dir.Write("t.dbf", t.Build());
        if (c.count.empty()) {
            TDbfFile file(nullptr, path, fmReadOnlyShared);
            TFieldDefs defs;
            file.ReadFieldDefs(defs);
            // Header size 32 + 32 * 255 + 1 = 8193 gives 8161 / 32 = 255 fields. The terminator
            // byte is lost to the truncation, as in the level-2 and five-field cases.
            EXPECT_EQ(defs.Count(), (c.headerSize - (c.version == 5 ? 68 : 32)) / (c.version == 5 ? 48 : 32));
        } else {
            // Refused counts are reported with the value as computed, negative ones included.
            EXPECT_EQ(OpenFailure(path), "Invalid Field count : " + c.count + " (must be between 1 and 255)");
        }
    }
}

// The count comes from the bytes after the header divided by the record size, and a header count
// that disagrees raises one notice giving both numbers. Trailing bytes shorter than a record are
// not counted.
TEST(TableFile, RecordCountComesFromTheFileSize)
{
    const struct {
        int records;         // records in the file
        int stated;          // record count in the header
        int extraBytes;      // bytes after the records (the end-of-file marker is one)
        int recordSize;      // -1: 1 + the field lengths
        int expected;
        bool message;
    } cases[] = {
        {10, 10, 1, -1, 10, false},  // the end-of-file byte is not a record
        {10, 12, 1, -1, 10, true},
        {10, 10, 19, -1, 10, false},  // a trailing part-record is not counted
        {0, 3, 0, -1, 0, true},
        {2, 2, 0, 0, 0, true},  // record size 0
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records, header says " + std::to_string(c.stated));
        Table t = ThreeFields();
        for (int i = 0; i < c.records; ++i)
            t.records.push_back(t.Record({"DL" + std::to_string(i)}));
        t.recordCount = c.stated;
        t.recordSize = c.recordSize;
        t.endOfFile = false;
        Bytes image = t.Build();
        // The builder's marker is switched off and the extra bytes are appended as 0x1A, so one
        // extra byte makes a normal table tail. 19 extra bytes are one short of a 20-byte record
        // and add no record.
        image.resize(image.size() + static_cast<std::size_t>(c.extraBytes), 0x1A);
        MessageRecorder messages;
        TDbfFile file(nullptr, dir.Write("t.dbf", image), fmReadOnlyShared);
        // With a record size of 0, the result is 0 records, and the notice reports 0 as the
        // expected count.
        EXPECT_EQ(file.RecordCount(), c.expected);
        if (c.message) {
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0], "Invalid Record Count,\rRecordCount in Hdr : " + std::to_string(c.stated) +
                                                "\rexpected : " + std::to_string(c.expected));
        } else {
            EXPECT_TRUE(messages.messages.empty());
        }
    }
}

// A header size of 8000 puts the start of the data area past the end of this short file, so the
// count is 0 and not negative.
TEST(TableFile, FileEndingBeforeTheHeaderSizeHoldsNoRecords)
{
    TempDir dir;
    Table t = ThreeFields();
    t.headerSize = 8000;  // 248 descriptors' worth, but the file is far shorter
    MessageRecorder quiet;
    TDbfFile file(nullptr, dir.Write("t.dbf", t.Build()), fmReadOnlyShared);
    EXPECT_EQ(file.RecordCountFromSize(), 0);
    EXPECT_EQ(file.RecordCount(), 0);
}

// Every case is opened for writing, and the file must read back byte for byte as written, so a
// refused open must leave the file untouched.
TEST(TableFile, DamagedFilesAreRefusedAndLeftUnchanged)
{
    Table emptyName = ThreeFields();
    emptyName.fields[1].name = "";
    Table twice = ThreeFields();
    twice.fields[2].name = "call";
    Table noRecordSize = ThreeFields();
    noRecordSize.records.push_back(noRecordSize.Record({"DL1ABC"}));
    noRecordSize.recordSize = 0;
    // The good image has a 129-byte header. The cut at 20 bytes ends inside the fixed header, and
    // the one at 32 + 32 + 10 = 74 ends inside the second descriptor, so both fail on a short
    // read.
    const Bytes good = ThreeFields().Build();
    const Bytes textFile = ToBytes("Hello, this is a plain text file and no table at all.\n");
    const struct {
        const char* what;
        Bytes image;
        std::string message;
    } cases[] = {
        {"empty file", {}, "Stream read error"},
        {"header cut at 20 bytes", Bytes(good.begin(), good.begin() + 20), "Stream read error"},
        {"descriptors cut", Bytes(good.begin(), good.begin() + 32 + 32 + 10), "Stream read error"},
        {"empty field name", emptyName.Build(), "Field name missing"},
        {"duplicate field name", twice.Build(), "Duplicate field name 'call'"},
        // Opened empty, a writable close would put the end-of-file byte over record 0.
        {"record size 0", noRecordSize.Build(), "Invalid Record Size : 0 (must be between 1 and 65535)"},
        // "hi" at offset 8 reads as header size 0x6968: (26984 - 32) / 32 fields.
        {"text file", textFile, "Invalid Field count : 842 (must be between 1 and 255)"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessageRecorder quiet;
        const std::string path = dir.Write("t.dbf", c.image);
        EXPECT_EQ(OpenFailure(path, fmReadWriteDenyWrite), c.message);
        EXPECT_EQ(ReadFile(path), c.image);
    }
}

// The header claims 15-byte records while the fields need 20. The table still opens, raises one
// notice and reports LayoutUncertain, and the writes that depend on the layout check that flag.
TEST(TableFile, RecordSizeMismatchIsReportedAndTheTableOnlyRead)
{
    TempDir dir;
    FixedDate date(2024, 3, 7);
    Table t = ThreeFields();  // fields add up to 20
    t.recordSize = 15;        // the last fields reach past the record
    // Each record is cut to 15 bytes, so the first keeps " DL1ABC    2024". The date field at
    // offset 11 holds only "2024", and the logical field at offset 19 lies wholly outside.
    t.records = {std::string(" DL1ABC    20240307T").substr(0, 15), std::string(" K1XYZ     2023").substr(0, 15)};
    const Bytes image = t.Build();
    const std::string path = dir.Write("t.dbf", image);
    MessageRecorder messages;
    {
        TDbfFile file(nullptr, path, fmReadWriteDenyWrite);
        TFieldDefs defs;
        file.ReadFieldDefs(defs);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0], "Invalid Record Size,\rRecord Size in Hdr : 15\rExpected : 20"
                                        "\rThe log is opened read-only to keep it as it is.");
        EXPECT_TRUE(file.LayoutUncertain());
        EXPECT_EQ(file.RecordSize, 15);
        // The count uses the header's 15-byte size and not the 20 the fields add up to, so both
        // records are found.
        EXPECT_EQ(file.RecordCount(), 2);

        // QSO_DATE (bytes 11..18) has only 4 bytes inside the record; QSL none.
        std::uint8_t record[15];
        file.ReadRecord(0, record);
        std::int32_t day = -1;
        // Decoding uses only the bytes of the field that fall inside the record.
        file.DecodeField(1, TFieldType::ftDate, record, &day);
        EXPECT_EQ(day, 738886);  // "2024" alone: 1 January 2024
        std::uint16_t flag = 7;
        file.DecodeField(2, TFieldType::ftBoolean, record, &flag);
        // A field lying wholly outside the record decodes as 0, overwriting the 7 stored
        // beforehand.
        EXPECT_EQ(flag, 0);
        try {
            file.EncodeField(1, TFieldType::ftDate, &day, record);
            FAIL() << "stored a field that lies past the record";
        } catch (const EBinaryDataSetError& error) {
            // The end byte is the offset plus the length, 11 + 8 = 19, which lies past the 15-byte
            // record.
            EXPECT_STREQ(error.what(), "Field 'QSO_DATE' cannot be stored: it ends at byte 19 of a 15-byte record");
        }
        // The header rewrite would put the end-of-file byte where the fields say the
        // records end, and appends would land at an uncertain place: both are refused.
        const std::string refusal = "Cannot write to \"" + path + "\": its record size does not match its fields";
        // Appending is refused with EBinaryDataSetError while the layout is uncertain, just as the
        // header rewrite below is.
        EXPECT_THROW(file.AppendRecord(record), EBinaryDataSetError);
        try {
            file.WriteHeader();
            FAIL() << "rewrote the header of a table whose layout is uncertain";
        } catch (const EBinaryDataSetError& error) {
            EXPECT_EQ(error.what(), refusal);
        }
    }
    // The file is checked after the writable handle has closed, so neither the refused writes nor
    // the close changed a byte.
    EXPECT_EQ(ReadFile(path), image);

    // Opened for reading, the notice has nothing to add.
    messages.messages.clear();
    // The read-only notice lacks the closing sentence, since the open is read-only already.
    TDbfFile reader(nullptr, path, fmReadOnlyShared);
    TFieldDefs defs;
    reader.ReadFieldDefs(defs);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0], "Invalid Record Size,\rRecord Size in Hdr : 15\rExpected : 20");
}

TEST(TableFile, ReadsWritesAndAppendsRecords)
{
    TempDir dir;
    Table t = ThreeFields();
    for (int i = 0; i < 10; ++i)
        t.records.push_back(t.Record({"CALL" + std::to_string(i), "20240101", "T"}));
    const std::string path = dir.Write("t.dbf", t.Build());
    // The data area holds ten 20-byte records, so the old end-of-file byte sits at recordsEnd.
    const std::size_t recordsEnd = static_cast<std::size_t>(t.HeaderSize() + 10 * 20);
    {
        TDbfFile file(nullptr, path, fmReadWriteDenyWrite);
        std::string record(20, '?');
        EXPECT_EQ(file.ReadRecord(3, record.data()), 20);
        EXPECT_EQ(record, t.records[3]);

        const std::string changed = t.Record({"CHANGED", "20240102", "F"}, '*');
        // WriteRecord and ReadRecord return the number of bytes moved, which is 20 for a whole
        // record.
        EXPECT_EQ(file.WriteRecord(3, changed.data()), 20);
        const std::string added = t.Record({"ADDED", "20240103", "T"});
        EXPECT_EQ(file.AppendRecord(added.data()), 20);
        EXPECT_EQ(file.RecordCount(), 11);
        // The append went over the old end-of-file byte (no new marker yet); the header
        // counts the record at once (issue 20: other readers see it before Close).
        const Bytes midway = ReadFile(path);
        // The file grew by exactly one record: the appended bytes replace the old 0x1A, and no new
        // marker follows until the header is written.
        EXPECT_EQ(midway.size(), recordsEnd + 20);
        EXPECT_EQ(std::string(midway.begin() + static_cast<std::ptrdiff_t>(recordsEnd), midway.end()), added);
        // Byte 4 of the header holds the record count, and 11 fits in that one byte.
        EXPECT_EQ(midway[4], 11);

        // A record past the end reads short and leaves the rest of the buffer.
        std::string beyond(20, '?');
        // Index 11 is one past the last record and -1 lies before the first. Both return 0 and
        // leave the buffer as it was.
        EXPECT_EQ(file.ReadRecord(11, beyond.data()), 0);
        EXPECT_EQ(beyond, std::string(20, '?'));
        EXPECT_EQ(file.ReadRecord(-1, beyond.data()), 0);
    }
    const Bytes after = ReadFile(path);
    // Record 3 starts 3 * 20 = 60 bytes into the data area. The change survives the close, and so
    // does the count of 11.
    EXPECT_EQ(std::string(after.begin() + t.HeaderSize() + 60, after.begin() + t.HeaderSize() + 80),
              t.Record({"CHANGED", "20240102", "F"}, '*'));
    EXPECT_EQ(after[4], 11);
}

TEST(TableFile, ScansSeeTheirOwnWrites)
{
    // Sequential reads come from a read-ahead window; writes must show through it at once.
    TempDir dir;
    Table t;
    t.fields = {{"N", 'N', 7}};
    // Each record is 1 + 7 = 8 bytes, so 50000 of them make a 400000-byte data area.
    const int count = 50000;  // several windows' worth of 8-byte records
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        t.records.push_back(t.Record({std::string(7 - n.size(), ' ') + n}));
    }
    const std::string path = dir.Write("t.dbf", t.Build());
    // FixedDate fixes the current date for the WriteHeader call below.
    FixedDate date(2024, 3, 7);
    TDbfFile file(nullptr, path, fmReadWriteDenyWrite);
    TFieldDefs defs;
    file.ReadFieldDefs(defs);
    std::uint8_t record[8];
    std::int32_t value = -1;
    // Each read first fills the buffer with '?', so a short or missing read cannot pass by leaving
    // the previous record's bytes in place.
    const auto valueOf = [&](int n) {
        std::memset(record, '?', sizeof record);
        EXPECT_EQ(file.ReadRecord(n, record), 8);
        file.DecodeField(0, TFieldType::ftInteger, record, &value);
        return value;
    };
    // The forward scan and the backward scan must both decode each record's own number, whichever
    // direction the window fills in.
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(valueOf(i), i);
    for (int i = count - 1; i >= 0; --i)  // backwards, as the grid's Prior does
        ASSERT_EQ(valueOf(i), i);

    // Two neighbouring reads make this a sequential scan, so record 102 lies in the window when it
    // is rewritten. The next read must return the new value and not the one held in the window.
    valueOf(100);
    valueOf(101);  // the window now covers the records after 101
    std::int32_t replaced = 9999999;
    file.EncodeField(0, TFieldType::ftInteger, &replaced, record);
    file.WriteRecord(102, record);
    EXPECT_EQ(valueOf(102), 9999999);

    // The same check runs at the tail: after the last two records are read, the appended record
    // lands just past them, and reading index count must find it.
    valueOf(count - 2);
    valueOf(count - 1);
    replaced = 4242;
    file.EncodeField(0, TFieldType::ftInteger, &replaced, record);
    file.AppendRecord(record);
    EXPECT_EQ(valueOf(count), 4242);

    file.WriteHeader();  // the end-of-file byte lands behind the appended record
    std::uint8_t past[8];
    std::memset(past, '?', sizeof past);
    // After WriteHeader the file holds count + 1 records followed by the 0x1A marker. Reading
    // index count + 1 therefore returns that single byte and leaves the rest of the buffer alone.
    EXPECT_EQ(file.ReadRecord(count + 1, past), 1);
    EXPECT_EQ(past[0], 0x1A);
    EXPECT_EQ(past[1], '?');
}

TEST(TableFile, ReadingARecordAgainSeesAnotherProgramsChange)
{
    // A table open read-only may be written by another program; a refresh reads the
    // current record again and must see the file, not the read-ahead window.
    TempDir dir;
    Table t;
    t.fields = {{"N", 'N', 7}};
    for (int i = 0; i < 10; ++i)
        t.records.push_back(t.Record({"      " + std::to_string(i)}));
    const std::string path = dir.Write("t.dbf", t.Build());
    TDbfFile reader(nullptr, path, fmReadOnlyShared);
    TFieldDefs defs;
    reader.ReadFieldDefs(defs);
    std::uint8_t record[8];
    reader.ReadRecord(0, record);
    // Reading records 0 and 1 in order makes this a scan, so the window already holds record 2
    // before the other stream changes it.
    reader.ReadRecord(1, record);  // a scan: the window now holds records 1 to 9
    {
        TFileStream writer(path, fmReadWriteDenyWrite);
        // The second stream writes record 2 straight into the file, past the reader's window. Its
        // writable open succeeds because a read-only open takes no lock.
        writer.SetPosition(reader.HeaderSize + 2 * 8);
        writer.WriteBuffer(" 4242424", 8);
    }
    // Only the second read of record 2 is checked, because reading the record just read again must
    // go to the file.
    reader.ReadRecord(2, record);
    reader.ReadRecord(2, record);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 8), " 4242424");
    // Record 3 must still decode correctly after the refresh dropped the window.
    reader.ReadRecord(3, record);  // the window was dropped and is read anew
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 8), "       3");
}

// The expected year byte is the year minus 1900, kept to 8 bits. 2024 gives 124, 2156 gives 256,
// which wraps to 0, and 2200 gives 300 - 256 = 44.
TEST(TableFile, WriteHeaderStoresDateCountAndEndMarker)
{
    const struct {
        std::uint8_t version;
        int year;
        std::uint8_t yearByte;
    } cases[] = {{3, 2024, 124}, {5, 2024, 124}, {3, 2156, 0}, {131, 2200, 44}};
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.year));
        Table t = ThreeFields(c.version);
        for (int i = 0; i < 12; ++i)
            t.records.push_back(t.Record({"R" + std::to_string(i)}));
        // The header says 14 but the file holds 12 records; WriteHeader stores the repaired 12 and
        // not the 14 it read.
        t.recordCount = 14;  // wrong: repaired to 12 in memory
        Bytes image = t.Build();
        // Bytes 12..31 are written back as read; at level 2 bytes 32..67 become zeros.
        for (std::size_t i = 12; i < 32; ++i)
            image[i] = static_cast<std::uint8_t>(i);
        if (c.version == 5)
            for (std::size_t i = 32; i < 68; ++i)
                image[i] = 0xEE;
        image.resize(image.size() + 10, 'x');  // bytes beyond the records are never cut off
        const std::string path = dir.Write("t.dbf", image);
        MessageRecorder messages;
        FixedDate date(c.year, 3, 7);
        {
            TDbfFile file(nullptr, path, fmReadWriteDenyWrite);
            file.WriteHeader();
        }
        Bytes expected = image;
        expected[1] = c.yearByte;
        expected[2] = 3;
        expected[3] = 7;
        expected[4] = 12;
        if (c.version == 5)
            std::fill(expected.begin() + 32, expected.begin() + 68, 0);
        // At level 0 the marker lands at 129 + 12 * 20 = 369, where the twelve records end and not
        // where a count of 14 would put it.
        expected[static_cast<std::size_t>(t.HeaderSize() + 12 * 20)] = 0x1A;
        EXPECT_EQ(ReadFile(path), expected);
    }
}

// The header's count of 5 disagrees with the single record, which causes the one notice. The
// repair stays in memory only.
TEST(TableFile, ReadOnlyOpenWritesNothing)
{
    TempDir dir;
    Table t = ThreeFields();
    t.records = {t.Record({"DL1ABC"})};
    t.recordCount = 5;
    const Bytes image = t.Build();
    const std::string path = dir.Write("t.dbf", image);
    MessageRecorder messages;
    {
        TDbfFile file(nullptr, path, fmReadOnlyShared);
        TFieldDefs defs;
        file.ReadFieldDefs(defs);
        EXPECT_EQ(messages.messages.size(), 1u);
        const std::string record = t.Record({"OTHER"});
        // The handle is read-only: nothing moves, and both writes say so.
        EXPECT_THROW(file.WriteRecord(0, record.data()), EInOutError);
        EXPECT_THROW(file.WriteHeader(), EInOutError);
    }
    EXPECT_EQ(ReadFile(path), image);
}

// While this handle is open, a second writable open is refused, a read-only open succeeds, and a
// missing file reports the system's reason.
TEST(TableFile, WritableOpenHoldsTheLock)
{
    TempDir dir;
    const std::string path = dir.Write("LOG.DBF", ThreeFields().Build());
    TDbfFile writer(nullptr, path, fmReadWriteDenyWrite);
    EXPECT_EQ(OpenFailure(path, fmReadWriteDenyWrite),
              "Cannot open file \"" + path + "\": it is open for writing in another program");
    EXPECT_EQ(OpenFailure(path, fmReadOnlyShared), "");
    EXPECT_EQ(OpenFailure(dir.Path("NONE.DBF")),
              "Cannot open file \"" + dir.Path("NONE.DBF") + "\": No such file or directory");
}

TEST(TableFile, OpenFailureKeepsTheSystemsErrorNumber)
{
    // The window reads a log whose open for writing the system refuses (EACCES, EPERM,
    // EROFS) and reports every other failure: the error number tells them apart.
    TempDir dir;
    const auto errorNumber = [](const std::string& path) {
        try {
            TDbfFile file(nullptr, path, fmReadWriteDenyWrite);
        } catch (const EFOpenError& error) {
            return error.ErrorCode;
        }
        return -1;
    };
    // A missing file keeps ENOENT from the failed open. The lock held by writer gives EWOULDBLOCK,
    // which tells a lock refusal apart from a permission error.
    EXPECT_EQ(errorNumber(dir.Path("NONE.DBF")), ENOENT);
    const std::string path = dir.Write("LOG.DBF", ThreeFields().Build());
    TDbfFile writer(nullptr, path, fmReadWriteDenyWrite);
    EXPECT_EQ(errorNumber(path), EWOULDBLOCK);
}

// With Stream reset to empty, WriteHeader reports through EAssertionFailed, and its message text
// is checked exactly.
TEST(TableFile, WriteHeaderWithoutStreamIsAnAssertion)
{
    TempDir dir;
    TDbfFile file(nullptr, dir.Write("t.dbf", ThreeFields().Build()), fmReadOnlyShared);
    file.Stream.reset();
    try {
        file.WriteHeader();
        FAIL();
    } catch (const EAssertionFailed& error) {
        EXPECT_STREQ(error.what(), "_dbfFile=Nil");
    }
}
