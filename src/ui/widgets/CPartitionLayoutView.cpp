// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/CPartitionLayoutView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/models/SizeText.h"
#include "ui/text/Strings.h"
#include "ui/text/Fonts.h"

namespace korvix::ui {
namespace {

// kCurrentBorder outlines the block whose row is current; kBorder outlines every other block.
constexpr QRgb kCurrentBorder = 0xFFCF9416;
constexpr QRgb kBorder = 0xFFC0C0C0;
constexpr QRgb kTopLine = 0xFFC4C4C4;
constexpr QRgb kText = 0xFF5A5A5A;
constexpr double kRadius = 10.0;

// The "%.2f" of string 319 becomes the rank as a percentage with two decimals (0.875 gives
// "87.50"), and "%%" becomes a single "%".
QString RankText(double rank) {
    QString text = LoadString(319);
    text.replace(QStringLiteral("%.2f"), QString::number(rank * 100.0, 'f', 2));
    text.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return text;
}

}  // namespace

bool CPartitionLayoutView::Overlaps(const LayoutBlockInfo& a, const LayoutBlockInfo& b) {
    // Ranges are end-exclusive: [0,100) and [100,200) do not overlap, because 100 < 100 is false.
    return a.startSector < b.endSector && b.startSector < a.endSector;
}

// rank is compared exactly and row is left out, so the same partition listed under another row
// still matches.
bool CPartitionLayoutView::SameBlock(const LayoutBlockInfo& a, const LayoutBlockInfo& b) {
    return a.name == b.name && a.fileSystem == b.fileSystem && a.startSector == b.startSector &&
           a.endSector == b.endSector && a.rank == b.rank;
}

// First pass: a block equal to one already shown only takes the new row and keeps its lane, so
// re-adding a partition never duplicates it.
int CPartitionLayoutView::AddBlock(const LayoutBlockInfo& block) {
    for (size_t lane = 0; lane < m_lanes.size(); ++lane)
        for (Block& shown : m_lanes[lane])
            if (SameBlock(shown.info, block)) {
                shown.info.row = block.row;
                return static_cast<int>(lane);
            }
    Block added{block, {}};
    // Only the stored copy is cut to kMaxNameLength; the overlap test below uses `block`, whose
    // sector range is the same.
    added.info.name.truncate(static_cast<qsizetype>(kMaxNameLength));
    // First fit from the top. Example: [0,100) goes to lane 0, [50,150) overlaps it and opens lane
    // 1, then [100,200) fits into lane 0 beside the first.
    for (size_t lane = 0; lane < m_lanes.size(); ++lane) {
        const bool free = std::none_of(m_lanes[lane].begin(), m_lanes[lane].end(),
                                       [&block](const Block& b) { return Overlaps(b.info, block); });
        if (free) {
            m_lanes[lane].push_back(added);
            return static_cast<int>(lane);
        }
    }
    // No lane is free, or there are none yet: a new lane is added at the bottom, and its index is
    // size - 1.
    m_lanes.push_back({added});
    return static_cast<int>(m_lanes.size()) - 1;
}

// Lanes are searched from the top, and only the first equal block found is removed.
bool CPartitionLayoutView::RemoveBlock(const LayoutBlockInfo& block) {
    for (auto lane = m_lanes.begin(); lane != m_lanes.end(); ++lane) {
        const auto found = std::find_if(lane->begin(), lane->end(), [&block](const Block& b) { return SameBlock(b.info, block); });
        if (found == lane->end()) continue;
        lane->erase(found);
        // Erasing the lane moves every lane below it up by one, so lane indices answered earlier
        // by AddBlock change; returning at once keeps the loop from using the erased iterator.
        if (lane->empty()) m_lanes.erase(lane);
        return true;
    }
    return false;
}

void CPartitionLayoutView::Clear() {
    m_lanes.clear();
    m_currentRow = -1;
}

int CPartitionLayoutView::ContentHeight() const {
    const int lanes = static_cast<int>(m_lanes.size());
    // Gaps only lie between lanes: 3 lanes need 3 * 56 + 2 * 4 = 176.
    return lanes == 0 ? 0 : lanes * kLaneHeight + (lanes - 1) * kLaneGap;
}

QRectF CPartitionLayoutView::BlockRect(const QRectF& lane, uint64_t start, uint64_t end, uint64_t diskSectors) {
    // A disk size of 0 is taken as 1 so the division below never divides by zero.
    const double total = static_cast<double>(std::max<uint64_t>(diskSectors, 1));
    const double left = lane.left() + static_cast<double>(start) / total * lane.width();
    double right = lane.left() + static_cast<double>(end) / total * lane.width();
    // Even a partition far smaller than a pixel stays at least one pixel wide.
    right = std::max(right, left + 1.0);
    QRectF rect(QPointF(left, lane.top()), QPointF(right, lane.bottom()));
    // A 1-pixel gap separates neighbours only when the block can spare it. Example: a lane 1000
    // wide at x 0, 1000 sectors, range [100,300): 100..300, then 101..299, then 3 off the top and
    // bottom.
    if (rect.width() > 3.0) rect.adjust(1.0, 0.0, -1.0, 0.0);
    return rect.adjusted(0.0, 3.0, 0.0, -3.0);
}

void CPartitionLayoutView::Layout(QPointF origin, double width) {
    uint64_t total = m_diskSectors;
    if (total == 0)  // nothing said about the disk: the blocks span it
        for (const Lane& lane : m_lanes)
            for (const Block& b : lane) total = std::max(total, b.info.endSector);
    // Lane i starts i * (56 + 4) below the origin, so lane 2 starts 120 below it.
    for (size_t i = 0; i < m_lanes.size(); ++i) {
        const QRectF laneRect(origin.x(), origin.y() + static_cast<double>(i) * (kLaneHeight + kLaneGap), width, kLaneHeight);
        for (Block& b : m_lanes[i]) b.rect = BlockRect(laneRect, b.info.startSector, b.info.endSector, total);
    }
}

// The first block in lane order whose rectangle from the last Layout holds the point is answered.
const CPartitionLayoutView::Block* CPartitionLayoutView::BlockAt(QPointF point) const {
    for (const Lane& lane : m_lanes)
        for (const Block& b : lane)
            if (b.rect.contains(point)) return &b;
    return nullptr;
}

void CPartitionLayoutView::Paint(QPainter& painter) const {
    for (const Lane& lane : m_lanes)
        for (const Block& b : lane) PaintBlock(painter, b);
}

void CPartitionLayoutView::PaintBlock(QPainter& painter, const Block& block) const {
    const QRectF r = block.rect;
    // A row of -1 never makes a block current, even while m_currentRow is -1 too.
    const bool current = block.info.row >= 0 && block.info.row == m_currentRow;
    // The radius is capped at half the width so a narrow block still gets a valid rounded outline.
    const double radius = std::min(kRadius, r.width() / 2.0);
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    if (current) {
        fill.setColorAt(0.0, QColor(0xE7, 0xCF, 0x79));
        fill.setColorAt(1.0, QColor(0xFB, 0xF0, 0xC4));
    } else {
        fill.setColorAt(0.0, QColor(0xEC, 0xEC, 0xEC));
        fill.setColorAt(1.0 / 3.0, QColor(0xD2, 0xD2, 0xD2));
        fill.setColorAt(1.0, QColor(0xFC, 0xFC, 0xFC));
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(current ? kCurrentBorder : kBorder), 1.0));
    painter.setBrush(fill);
    // The half-pixel inset puts the 1-pixel pen on pixel centres; blocks one pixel wide or less
    // are outlined as they are.
    const QRectF outline = r.width() > 1.0 ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r;
    painter.drawRoundedRect(outline, radius, radius);
    // The top line is inset 4 on each side, so it is drawn only when the block is wider than 8.
    if (r.width() > 8.0) {
        painter.setPen(QPen(QColor(kTopLine), 1.0));
        painter.drawLine(QPointF(r.left() + 4, r.top() + 1.5), QPointF(r.right() - 4, r.top() + 1.5));
    }
    const QRectF textArea = r.adjusted(6, 5, -4, -3);
    // The text area is the block less 6 on the left, 4 on the right, 5 on top and 3 below; text is
    // drawn only when more than 4 of that width is left.
    if (textArea.width() > 4) {
        painter.setFont(DesignFont(11));
        painter.setPen(QColor(kText));
        // Clipping to the block keeps text drawn in tall fonts from spilling into neighbouring
        // blocks or lanes.
        painter.setClipRect(r);
        const QFontMetrics metrics(painter.font());
        // Fonts with tall line boxes (the CJK ones) share the lane's height
        // out among the three lines rather than lose the third.
        const double lineHeight = std::min<double>(metrics.height() + 1, textArea.height() / 3);
        // The second line turns the sector count into a size (0 when the end is not above the
        // start) and adds the file system name.
        const QString lines[3] = {
            block.info.name,
            SizeText(SectorBytes(block.info.endSector > block.info.startSector ? block.info.endSector - block.info.startSector : 0)) + QStringLiteral(", ") +
                FileSystemTypeName(block.info.fileSystem),
            RankText(block.info.rank),
        };
        // Each line gets its own slot of lineHeight, is centred in it vertically and is elided at
        // the text area's width.
        for (int i = 0; i < 3; ++i) {
            const QRectF line(textArea.left(), textArea.top() + i * lineHeight, textArea.width(), lineHeight);
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(lines[i], Qt::ElideRight, static_cast<int>(textArea.width())));
        }
    }
    // restore undoes the pen, brush, font, clip and render hint, so the next block starts from the
    // caller's painter state.
    painter.restore();
}

}  // namespace korvix::ui
