/*
 * Suggests the closest of a list of known key names for a misspelt key, scoring each candidate by
 * its case-insensitive edit distance from Distance.
 */
#include "NearestKey.h"

#include <algorithm>
#include <vector>

namespace zvkit {

namespace {

// Levenshtein distance between a and b, letter case ignored.
int Distance(const QString& a, const QString& b) {
    const QString x = a.toLower();
    const QString y = b.toLower();
    // Only one row of the edit table is kept; diagonal holds the previous row's value at j-1
    // before that cell is overwritten. For example, "Nmae" to "name" costs 2.
    std::vector<int> row(static_cast<std::size_t>(y.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j) {
        row[j] = static_cast<int>(j);
    }
    for (qsizetype i = 1; i <= x.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const int above = row[static_cast<std::size_t>(j)];
            const int change = diagonal + (x[i - 1] == y[j - 1] ? 0 : 1);
            row[static_cast<std::size_t>(j)] =
                std::min({above + 1, row[static_cast<std::size_t>(j - 1)] + 1, change});
            diagonal = above;
        }
    }
    return row.back();
}

}  // namespace

QString NearestKey(const QString& key, const QStringList& known) {
    QString best;
    // The allowance grows with the key: a 7-letter key accepts a distance of up to 2, a 4-letter
    // key only 1. The strict < keeps the first of equally near candidates.
    int bestDistance = static_cast<int>(key.size() / 3) + 1;
    for (const QString& candidate : known) {
        const int d = Distance(key, candidate);
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace zvkit
