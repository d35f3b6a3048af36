// SPDX-License-Identifier: MIT
// A group of writes on the paged file, ended by a real write failure (a file-size limit in
// a child process) and rolled back: the same bytes written more than once, writes that
// overlap each other, growth past the old end.
#include "SysUtils.h"
#include "TPagedFile.h"
#include "TableImage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kHeaderSize = 16;
constexpr int kRecordSize = 8;
constexpr std::size_t kFileSize = kHeaderSize + 6 * kRecordSize;  // 64

class Pages : public TPagedFile {
public:
    explicit Pages(const std::string& path) : TPagedFile(path, fmReadWriteDenyWrite)
    {
        HeaderSize = kHeaderSize;
        RecordSize = kRecordSize;
    }
    using TPagedFile::WriteAt;
};

}  // namespace

// Catches a rollback that puts back what the writes replaced in the wrong order: every
// place written twice or more must end with its bytes from before the group.  The last
// write lies past the limit, or is cut short by it.
TEST(WriteGroup, RollBackPutsBackBytesWrittenMoreThanOnce)
{
    for (const rlim_t limit : {rlim_t{80}, rlim_t{84}}) {
        SCOPED_TRACE(limit);
        testimage::TempDir dir;
        testimage::Bytes image(kFileSize);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<std::uint8_t>(i);
        const std::string path = dir.Write("pages", image);

        const std::string report = testimage::InChildWithFileSizeLimit(limit, [&] {
            Pages pages(path);
            pages.BeginChanges();
            std::string error = "(no error)";
            bool restored = true;
            try {
                pages.WriteRecord(1, "AAAAAAAA");
                pages.WriteAt(0, "header, 1st time", kHeaderSize);
                pages.WriteRecord(1, "BBBBBBBB");             // the same record again
                pages.WriteAt(20, "CCCCCCCC", 8);             // half of record 0, half of record 1
                pages.WriteAt(0, "header, 2nd time", kHeaderSize);
                pages.WriteRecord(1, "DDDDDDDD");             // a third time
                pages.WriteAt(60, "EEEEEEEE", 8);             // across the old end
                pages.WriteRecord(6, "FFFFFFFF");             // past it, over half of the E's
                pages.WriteRecord(7, "GGGGGGGG");             // up to the limit
                pages.WriteRecord(8, "HHHHHHHH");             // past the limit
                // A group whose writes reach the file as they are made failed above; one
                // that holds them until here fails here and puts back what it wrote.
                pages.CommitChanges();
            } catch (const std::exception& e) {
                error = e.what();
                if (pages.InChanges())
                    restored = pages.RollBackChanges();
            }
            return error + "|" + (restored ? "put back" : "not put back");
        });
        EXPECT_EQ(report, "Disk full|put back");
        EXPECT_EQ(testimage::ReadFile(path), image);
    }
}
