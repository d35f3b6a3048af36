// SPDX-License-Identifier: MIT
// Text in the ADX file, escaped for XML 1.0.
#include "XmlText.h"

namespace adif {

void appendXmlText(std::string& out, std::string_view utf8, bool attribute)
{
    std::size_t plain = 0;  // the start of the bytes not yet appended
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        std::string_view replacement;
        switch (byte) {
        case '&':
            replacement = "&amp;";
            break;
        case '<':
            replacement = "&lt;";
            break;
        case '>':
            replacement = "&gt;";
            break;
        case '"':
            if (attribute)
                replacement = "&quot;";
            break;
        case '\r':
            replacement = "&#13;";
            break;
        case '\t':
        case '\n':
            // An attribute's value turns TAB and LF into blanks unless they are references.
            if (attribute)
                replacement = byte == '\t' ? "&#9;" : "&#10;";
            break;
        default:
            if (byte < 0x20)
                replacement = "?";
            break;
        }
        if (replacement.empty())
            continue;
        out.append(utf8.substr(plain, i - plain));
        out.append(replacement);
        plain = i + 1;
    }
    out.append(utf8.substr(plain));
}

}  // namespace adif
