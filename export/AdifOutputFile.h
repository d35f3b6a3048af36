// SPDX-License-Identifier: MIT
// The ADIF file's line buffer, over a file that replaces its target atomically.
#pragma once

#include "ReplacingFile.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace adif {

/// The ADIF file being written: lines gather in a 1 MiB buffer that goes to a
/// ReplacingFile, which replaces the target whole or not at all (see there).
class AdifOutputFile {
public:
    /// Creates the new file; throws what ReplacingFile throws.
    explicit AdifOutputFile(std::string targetPath);
    AdifOutputFile(const AdifOutputFile&) = delete;
    AdifOutputFile& operator=(const AdifOutputFile&) = delete;

    /// Writes text and CR LF.  Throws EInOutError when passing the buffer to the file fails.
    void writeLine(std::string_view text);
    /// Room for a line of at most bound bytes, straight in the output buffer; finish it
    /// with endLine.  Throws EInOutError when passing the buffer to the file fails.
    char* lineSpace(std::size_t bound);
    /// Ends the line written into lineSpace at end with CR LF.
    void endLine(char* end);
    /// Passes on what the buffer holds and commits the file (ReplacingFile::commit).
    bool commit(const std::function<bool()>& mayReplace = {});

    const std::string& targetPath() const { return m_file.targetPath(); }
    const std::string& temporaryPath() const { return m_file.temporaryPath(); }

private:
    void append(std::string_view bytes);
    void flush();

    ReplacingFile m_file;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
};

}  // namespace adif
