/*
 * Converts row numbers to positions and back. Heights, exact flags, tree and total must change
 * together: setHeight patches the tree, changes at the end extend or cut it, and others refill it
 * through rebuild. Callers must pass rows in range.
 */
#include "ui/messages/row_heights.h"

#include <bit>
#include <numeric>

namespace quenli::ui::messages {

namespace {

// In unsigned arithmetic ~i + 1 is i negated, so the lowest set bit remains: 12 gives 4.
std::size_t lowBit(std::size_t i)
{
    return i & (~i + 1);
}

} // namespace

int RowHeights::top(int row) const
{
    int sum = 0;
    for (auto i = std::size_t(row); i > 0; i -= lowBit(i))
        sum += m_tree[i];
    return sum;
}

int RowHeights::rowAt(int y) const
{
    if (y < 0)
        return -1;
    // Down the tree: the most rows whose heights sum to at most y.
    std::size_t at = 0;
    int left = y;
    // For heights 10, 20, 30 and y = 30, step 2 takes 30 and leaves 0, then step 1 is refused: row
    // 2. An empty list has no steps and gives 0.
    for (std::size_t step = std::bit_floor(m_heights.size()); step > 0; step >>= 1) {
        const std::size_t next = at + step;
        if (next <= m_heights.size() && m_tree[next] <= left) {
            at = next;
            left -= m_tree[next];
        }
    }
    return int(at);
}

void RowHeights::setHeight(int row, int height, bool exact)
{
    const auto at = std::size_t(row);
    m_exact[at] = exact ? 1 : 0;
    const int delta = height - m_heights[at];
    if (delta == 0)
        return;
    m_heights[at] = height;
    m_total += delta;
    for (std::size_t i = at + 1; i < m_tree.size(); i += lowBit(i))
        m_tree[i] += delta;
}

void RowHeights::insert(int row, const std::vector<int> &heights)
{
    if (heights.empty())
        return;
    const auto at = std::size_t(row);
    m_total += std::accumulate(heights.begin(), heights.end(), 0);
    if (at != m_heights.size()) {
        m_heights.insert(m_heights.begin() + std::ptrdiff_t(at), heights.begin(), heights.end());
        m_exact.insert(m_exact.begin() + std::ptrdiff_t(at), heights.size(), 0);
        rebuild();
        return;
    }
    // At the end, earlier sums stand; each new node sums its own span.
    for (const int height : heights) {
        m_heights.push_back(height);
        m_exact.push_back(0);
        const std::size_t i = m_heights.size();
        // The difference of two tops is the part of the span already stored. A fourth row of 40
        // after 10, 20, 30 adds 60 - 0, giving 100.
        m_tree.push_back(height + top(int(i - 1)) - top(int(i - lowBit(i))));
    }
}

void RowHeights::remove(int first, int count)
{
    if (count <= 0)
        return;
    const auto from = m_heights.begin() + first;
    m_total -= std::accumulate(from, from + count, 0);
    m_heights.erase(from, from + count);
    m_exact.erase(m_exact.begin() + first, m_exact.begin() + first + count);
    if (std::size_t(first) == m_heights.size()) {
        // From the end, the sums of the rows left stand.
        m_tree.resize(m_heights.size() + 1);
        return;
    }
    rebuild();
}

void RowHeights::assign(std::vector<int> heights)
{
    m_heights = std::move(heights);
    m_exact.assign(m_heights.size(), 0);
    m_total = std::accumulate(m_heights.begin(), m_heights.end(), 0);
    rebuild();
}

void RowHeights::rebuild()
{
    m_tree.assign(m_heights.size() + 1, 0);
    for (std::size_t i = 1; i < m_tree.size(); ++i) {
        m_tree[i] += m_heights[i - 1];
        // Nodes below i have already added their sums, so m_tree[i] is complete when passed up.
        if (const std::size_t parent = i + lowBit(i); parent < m_tree.size())
            m_tree[parent] += m_tree[i];
    }
}

} // namespace quenli::ui::messages
