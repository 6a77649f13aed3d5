#include "utils/text_limit.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace quenli::utils {

qsizetype visibleLength(const QString &text)
{
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (clusters.toNextBoundary() > 0)
        ++count;
    return count;
}

qsizetype codePointCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++count;
    }
    return count;
}

bool fitsLimit(const QString &text, TextLimit limit)
{
    return codePointCount(text) <= limit.codePoints && visibleLength(text) <= limit.characters;
}

namespace {

// The cluster ends of `text` from its start, at most up to `to`.
QList<qsizetype> clusterEnds(const QString &text, qsizetype to)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype next = clusters.toNextBoundary(); next > 0 && next <= to; next = clusters.toNextBoundary())
        ends.append(next);
    return ends;
}

} // namespace

FieldText keptWithinLimit(const QString &before, const FieldText &edited, TextLimit limit)
{
    if (fitsLimit(edited.text, limit))
        return edited;
    const QString &text = edited.text;
    // The edit replaced the middle of `before`: what both share at the start and at the end stays.
    qsizetype head = 0;
    const qsizetype shorter = std::min(before.size(), text.size());
    while (head < shorter && before.at(head) == text.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before.at(before.size() - 1 - tail) == text.at(text.size() - 1 - tail))
        ++tail;
    const QString start = text.left(head);
    const QString end = text.right(tail);
    if (!fitsLimit(start + end, limit)) {
        // Nothing inserted fits: the text is cut at its end.
        const QList<qsizetype> ends = clusterEnds(text, text.size());
        qsizetype keep = 0;
        for (qsizetype at : ends) {
            if (!fitsLimit(text.left(at), limit))
                break;
            keep = at;
        }
        return { text.left(keep), std::min(edited.cursor, int(keep)) };
    }
    // The inserted part keeps as many of its characters as fit, counted from
    // its start; the joins with what stands around it are checked whole.
    const QString inserted = text.mid(head, text.size() - head - tail);
    const QList<qsizetype> ends = clusterEnds(inserted, inserted.size());
    qsizetype characters = visibleLength(start + end);
    qsizetype codePoints = codePointCount(start) + codePointCount(end);
    qsizetype taken = 0;
    qsizetype used = 0;
    for (qsizetype at : ends) {
        const qsizetype more = codePointCount(QStringView(inserted).mid(used, at - used));
        if (characters + 1 > limit.characters || codePoints + more > limit.codePoints)
            break;
        ++characters;
        codePoints += more;
        used = at;
        ++taken;
    }
    while (taken > 0 && !fitsLimit(start + inserted.left(used) + end, limit))
        used = --taken > 0 ? ends.at(taken - 1) : 0;
    return { start + inserted.left(used) + end, int(head + used) };
}

} // namespace quenli::utils
