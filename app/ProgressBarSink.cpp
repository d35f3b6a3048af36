// SPDX-License-Identifier: MIT
// The export's progress on a QProgressBar.
#include "ProgressBarSink.h"

#include <QProgressBar>

#include <algorithm>
#include <climits>

namespace {

/// How many times the bar is set, at most, on its way from empty to full.  Each setting
/// paints the bar at once, which costs as much as converting some thousand records: 25
/// steps of 4% keep the bar moving and the painting under a few percent of a Convert.
constexpr long long kSteps = 25;

}  // namespace

ProgressBarSink::ProgressBarSink(QProgressBar& bar)
    : m_bar(bar), m_min(bar.minimum()), m_max(bar.maximum()), m_position(bar.value())
{
}

void ProgressBarSink::SetMin(int value)
{
    m_min = value;
    show();
}

void ProgressBarSink::SetMax(int value)
{
    m_max = value;
    show();
}

void ProgressBarSink::SetPosition(int value)
{
    m_position = value;
    if (value >= m_nextShown || value >= m_max || value <= m_min)
        show();
}

void ProgressBarSink::show()
{
    const long long step = std::max(1LL, (static_cast<long long>(m_max) - m_min) / kSteps);
    m_nextShown = static_cast<int>(std::min<long long>(static_cast<long long>(m_position) + step, INT_MAX));
    const int shownBefore = m_bar.value();
    if (m_max > m_min) {
        m_bar.setRange(m_min, m_max);
        m_bar.setValue(m_position);
    } else {
        m_bar.setRange(0, 1);
        m_bar.setValue(m_position >= m_max ? 1 : 0);
    }
    // The export runs without the event loop, where a queued update would wait until it
    // ends; the bar is painted now, so it moves during a long export.
    if (m_bar.value() != shownBefore && m_bar.isVisible())
        m_bar.repaint();
}
