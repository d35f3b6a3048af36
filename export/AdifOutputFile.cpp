// SPDX-License-Identifier: MIT
// The ADIF file's line buffer, over a file that replaces its target atomically.
#include "AdifOutputFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace adif {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

}  // namespace

AdifOutputFile::AdifOutputFile(std::string targetPath) : m_file(std::move(targetPath))
{
    m_buffer.resize(kBufferSize);
}

void AdifOutputFile::append(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (m_used == m_buffer.size())
            flush();
        const std::size_t part = std::min(bytes.size(), m_buffer.size() - m_used);
        std::memcpy(m_buffer.data() + m_used, bytes.data(), part);
        m_used += part;
        bytes.remove_prefix(part);
    }
}

void AdifOutputFile::flush()
{
    m_file.write(m_buffer.data(), m_used);
    m_used = 0;
}

void AdifOutputFile::writeLine(std::string_view text)
{
    append(text);
    append("\r\n");
}

char* AdifOutputFile::lineSpace(std::size_t bound)
{
    const std::size_t needed = bound + 2;  // and the line end
    if (m_buffer.size() - m_used < needed)
        flush();
    if (m_buffer.size() < needed)
        m_buffer.resize(needed);  // a record with a memo longer than the buffer
    return m_buffer.data() + m_used;
}

void AdifOutputFile::endLine(char* end)
{
    *end++ = '\r';
    *end++ = '\n';
    m_used = static_cast<std::size_t>(end - m_buffer.data());
}

bool AdifOutputFile::commit(const std::function<bool()>& mayReplace)
{
    flush();
    return m_file.commit(mayReplace);
}

}  // namespace adif
