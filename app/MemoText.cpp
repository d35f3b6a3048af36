// SPDX-License-Identifier: MIT
// Memo text between the file and the memo editor: line breaks shown as lines and stored as
// CR LF, and what the user did not change kept byte for byte.
#include "MemoText.h"

#include "AnsiText.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace {

/// The characters of the memo as shown that the edited text still holds, as pairs (shown
/// index, edited index) in order: the complement of a shortest edit script, found by
/// searching from both ends at once and splitting where the searches meet.  The search
/// is bounded; past the bound (a memo rewritten at length) what remains of the stretch in
/// hand counts as replaced.
class KeptCharacters {
public:
    KeptCharacters(const QString& shown, const QString& edited) : m_a(shown), m_b(edited) {}

    std::vector<std::pair<qsizetype, qsizetype>> find()
    {
        compare(0, m_a.size(), 0, m_b.size());
        return std::move(m_kept);
    }

private:
    /// Steps of the search over one editing session, enough for some thousand changed
    /// characters in the largest memos.
    static constexpr std::int64_t kBudget = std::int64_t{1} << 23;

    void compare(qsizetype aLow, qsizetype aHigh, qsizetype bLow, qsizetype bHigh)
    {
        while (aLow < aHigh && bLow < bHigh && m_a[aLow] == m_b[bLow])
            m_kept.emplace_back(aLow++, bLow++);
        qsizetype aEnd = aHigh;
        qsizetype bEnd = bHigh;
        while (aEnd > aLow && bEnd > bLow && m_a[aEnd - 1] == m_b[bEnd - 1]) {
            --aEnd;
            --bEnd;
        }
        qsizetype aSplit = 0;
        qsizetype bSplit = 0;
        if (aLow < aEnd && bLow < bEnd && split(aLow, aEnd, bLow, bEnd, aSplit, bSplit)) {
            compare(aLow, aSplit, bLow, bSplit);
            compare(aSplit, aEnd, bSplit, bEnd);
        }
        for (; aEnd < aHigh; ++aEnd, ++bEnd)
            m_kept.emplace_back(aEnd, bEnd);
    }

    /// Where a shortest edit script of a[aLow, aHigh) into b[bLow, bHigh) passes halfway;
    /// both stretches are non-empty and differ at both ends.  False once the budget is spent.
    bool split(qsizetype aLow, qsizetype aHigh, qsizetype bLow, qsizetype bHigh, qsizetype& aSplit, qsizetype& bSplit)
    {
        const qsizetype n = aHigh - aLow;
        const qsizetype m = bHigh - bLow;
        const auto a = [&](qsizetype x) { return m_a[aLow + x]; };
        const auto b = [&](qsizetype y) { return m_b[bLow + y]; };
        const qsizetype maxD = (n + m + 1) / 2;
        const qsizetype offset = maxD;
        // forward[offset + k]: the furthest x reached from the start on diagonal x - y = k;
        // backward[offset + k]: the same from the ends, counted backwards.
        std::vector<qsizetype> forward(static_cast<std::size_t>(2 * maxD), -1);
        std::vector<qsizetype> backward(static_cast<std::size_t>(2 * maxD), -1);
        forward[static_cast<std::size_t>(offset + 1)] = 0;
        backward[static_cast<std::size_t>(offset + 1)] = 0;
        const auto at = [offset](std::vector<qsizetype>& v, qsizetype k) -> qsizetype& {
            return v[static_cast<std::size_t>(offset + k)];
        };
        const qsizetype delta = n - m;
        // With delta odd the forward search meets the backward one, else the other way round.
        const bool forwardMeets = delta % 2 != 0;
        // Diagonals that ran off the edit graph are not searched again.
        qsizetype forwardLow = 0, forwardHigh = 0, backwardLow = 0, backwardHigh = 0;
        for (qsizetype d = 0; d < maxD; ++d) {
            for (qsizetype k = -d + forwardLow; k <= d - forwardHigh; k += 2) {
                qsizetype x = k == -d || (k != d && at(forward, k - 1) < at(forward, k + 1)) ? at(forward, k + 1)
                                                                                              : at(forward, k - 1) + 1;
                qsizetype y = x - k;
                const qsizetype start = x;
                while (x < n && y < m && a(x) == b(y)) {
                    ++x;
                    ++y;
                }
                m_budget -= 1 + (x - start);
                at(forward, k) = x;
                if (x > n) {
                    forwardHigh += 2;
                } else if (y > m) {
                    forwardLow += 2;
                } else if (forwardMeets) {
                    const qsizetype other = delta - k;
                    if (other >= -maxD && other < maxD && at(backward, other) != -1 && x >= n - at(backward, other)) {
                        aSplit = aLow + x;
                        bSplit = bLow + y;
                        return true;
                    }
                }
            }
            for (qsizetype k = -d + backwardLow; k <= d - backwardHigh; k += 2) {
                qsizetype x = k == -d || (k != d && at(backward, k - 1) < at(backward, k + 1)) ? at(backward, k + 1)
                                                                                                : at(backward, k - 1) + 1;
                qsizetype y = x - k;
                const qsizetype start = x;
                while (x < n && y < m && a(n - x - 1) == b(m - y - 1)) {
                    ++x;
                    ++y;
                }
                m_budget -= 1 + (x - start);
                at(backward, k) = x;
                if (x > n) {
                    backwardHigh += 2;
                } else if (y > m) {
                    backwardLow += 2;
                } else if (!forwardMeets) {
                    const qsizetype other = delta - k;
                    if (other >= -maxD && other < maxD && at(forward, other) != -1 &&
                        at(forward, other) >= n - x) {
                        aSplit = aLow + at(forward, other);
                        bSplit = bLow + at(forward, other) - other;
                        return true;
                    }
                }
            }
            if (m_budget <= 0)
                return false;
        }
        return false;
    }

    const QString& m_a;
    const QString& m_b;
    std::vector<std::pair<qsizetype, qsizetype>> m_kept;
    std::int64_t m_budget = kBudget;
};

}  // namespace

MemoEditorText memoForEditor(const std::string& stored)
{
    MemoEditorText view;
    std::string shown;
    shown.reserve(stored.size());
    view.from.reserve(stored.size() + 1);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        view.from.push_back(i);
        if (stored[i] == '\r') {
            shown += '\n';
            if (i + 1 < stored.size() && stored[i + 1] == '\n')
                ++i;
        } else {
            shown += stored[i];
        }
    }
    view.from.push_back(stored.size());
    // The ANSI pages are one byte per character, so shown character i is shown byte i.
    view.shown = FromAnsi(shown);
    return view;
}

std::string memoFromEditor(const std::string& stored, const MemoEditorText& view, const QString& edited)
{
    // Every line break one "\n", as in the view (the editor gives no other; pasted text may).
    QString text = edited;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    const std::vector<std::pair<qsizetype, qsizetype>> kept = KeptCharacters(view.shown, text).find();
    // A byte the page leaves undefined can only be typed by moving it (or text around it):
    // the edit script then drops it in one place and types it in another.  Those typed go
    // back to the bytes of those dropped, in order.
    std::vector<char> dropped;
    qsizetype shownAt = 0;
    for (std::size_t i = 0; i <= kept.size(); ++i) {
        const qsizetype end = i < kept.size() ? kept[i].first : view.shown.size();
        for (; shownAt < end; ++shownAt)
            if (view.shown[shownAt] == QChar::ReplacementCharacter)
                dropped.push_back(stored[view.from[static_cast<std::size_t>(shownAt)]]);
        shownAt = end + 1;
    }
    auto undefined = dropped.begin();

    std::string bytes;
    bytes.reserve(stored.size() + static_cast<std::size_t>(text.size()));
    qsizetype next = 0;  // the first character of text not yet stored
    // Typed text in the file's convention: every line break a CR LF.
    const auto storeTyped = [&](qsizetype end) {
        while (next < end) {
            qsizetype stop = next;
            while (stop < end && text[stop] != QChar::ReplacementCharacter)
                ++stop;
            QString typed = text.mid(next, stop - next);
            typed.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
            bytes += ToAnsi(typed);
            if (stop < end) {
                if (undefined == dropped.end())
                    ToAnsi(QString(QChar::ReplacementCharacter));  // throws: the page lacks it
                bytes += *undefined++;
                ++stop;
            }
            next = stop;
        }
    };
    for (const auto& [at, textAt] : kept) {
        storeTyped(textAt);
        const std::size_t first = view.from[static_cast<std::size_t>(at)];
        const std::size_t end = view.from[static_cast<std::size_t>(at) + 1];
        // A lone CR and a bare LF that the edit brought together would read as one line
        // break: the CR becomes a CR LF.
        if (stored[first] == '\n' && !bytes.empty() && bytes.back() == '\r')
            bytes += '\n';
        bytes.append(stored, first, end - first);
        next = textAt + 1;
    }
    storeTyped(text.size());
    return bytes;
}
