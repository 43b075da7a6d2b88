// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/text/TextFormat.h"

#include <vector>

namespace korvix::ui {

// Scans `format` once, copying characters and replacing each recognised conversion with the next
// argument. The arguments are already formatted, so flags, width and precision are skipped, not
// applied. Example: "%I64d of %s" with {"5","x"} gives "5 of x".
QString FillText(const QString& format, const QStringList& args) {
    QString out;
    out.reserve(format.size() + 32);
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A '%' that is the last character has nothing after it and is copied as it is.
        if (format[i] != u'%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // Flags, width, precision and the I64 / l / ll length, then the type.
        qsizetype end = i + 1;
        while (end < format.size() && QStringLiteral("-+ #0123456789.").contains(format[end])) ++end;
        // Near the end mid returns a shorter string, so the comparison simply fails.
        if (format.mid(end, 3) == QStringLiteral("I64")) end += 3;
        while (end < format.size() && format[end] == u'l') ++end;
        // On an unknown type letter, or when the arguments are used up, only the '%' is copied.
        // The scan then resumes at the next character, so the rest of the conversion also appears
        // literally.
        if (end >= format.size() || !QStringLiteral("sdiufxX").contains(format[end]) || next >= args.size()) {
            out += format[i];
            continue;
        }
        out += args[next++];
        // The loop's ++i then steps past the type letter.
        i = end;
    }
    return out;
}

// Works in two passes: first it collects the markers from left to right, then it rebuilds the
// text, putting the inner text of marker N in place of each marker. Example: "@2{a} and @1{b}"
// gives "b and a".
QString ReorderMarkers(const QString& text) {
    struct Marker {
        qsizetype begin, end;  // the whole "@N{...}"
        int target;            // N
        QString inner;
    };
    std::vector<Marker> markers;
    // The bound i + 3 < size leaves room for "@N{" plus one more character.
    for (qsizetype i = 0; i + 3 < text.size(); ++i) {
        if (text[i] != u'@' || text[i + 1] < u'1' || text[i + 1] > u'9' || text[i + 2] != u'{') continue;
        const qsizetype close = text.indexOf(u'}', i + 3);
        // An unclosed marker ends the scan, and the text from that point on is copied unchanged.
        if (close < 0) break;
        markers.push_back({i, close + 1, text[i + 1].unicode() - u'0', text.mid(i + 3, close - i - 3)});
        // The scan resumes after the closing brace, so markers never nest. A '}' inside the inner
        // text ends the marker early.
        i = close;
    }
    if (markers.empty()) return text;
    QString out;
    qsizetype at = 0;
    for (const Marker& m : markers) {
        out += text.mid(at, m.begin - at);
        if (m.target <= static_cast<int>(markers.size()))
            out += markers[static_cast<size_t>(m.target - 1)].inner;
        else
            out += text.mid(m.begin, m.end - m.begin);  // names no marker: left as it is
        at = m.end;
    }
    out += text.mid(at);
    return out;
}

}  // namespace korvix::ui
