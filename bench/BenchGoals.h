#pragma once
// A benchmark's goals: each figure is checked against its goal where it is measured, and the program
// ends with a non-zero exit status, naming every figure that missed its goal, when one did. The goals
// are listed in docs/benchmarks.md.
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>

class BenchGoals {
public:
    // A figure that must not exceed its goal (a time, a ratio against the bare statements).
    void AtMost(const QString& figure, double value, double goal)
    {
        if (!(value <= goal))
            m_missed << QStringLiteral("%1: %2, goal at most %3").arg(figure, QString::number(value, 'f', 2), QString::number(goal, 'f', 2));
    }
    // A figure that must reach its goal (a rate).
    void AtLeast(const QString& figure, double value, double goal)
    {
        if (!(value >= goal))
            m_missed << QStringLiteral("%1: %2, goal at least %3").arg(figure, QString::number(value, 'f', 2), QString::number(goal, 'f', 2));
    }
    // A result that must be what the baseline gives (a number of rows found): a wrong one fails the run,
    // however fast it came.
    void Same(const QString& figure, long long value, long long expected)
    {
        if (value != expected)
            m_wrong << QStringLiteral("%1: %2, expected %3").arg(figure, QString::number(value), QString::number(expected));
    }
    // Rows that must be the baseline's (the identifiers found, in any order): a wrong one fails the run,
    // and the first identifier that differs is named.
    void SameRows(const QString& figure, QList<int> rows, QList<int> expected)
    {
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        if (rows == expected)
            return;
        const auto differ = std::mismatch(rows.begin(), rows.end(), expected.begin(), expected.end());
        const QString got = differ.first == rows.end() ? QStringLiteral("none") : QString::number(*differ.first);
        const QString want = differ.second == expected.end() ? QStringLiteral("none") : QString::number(*differ.second);
        m_wrong << QStringLiteral("%1: %2 rows, expected %3; first difference: %4 where %5 was expected")
                       .arg(figure, QString::number(rows.size()), QString::number(expected.size()), got, want);
    }
    // The exit status: 1 when a result was wrong (as for a failed run), else 0 when every goal was met
    // and 3 otherwise; the wrong results and the missed goals are written to standard error.
    int Exit() const
    {
        std::fflush(stdout);
        for (const QString& w : m_wrong)
            std::fprintf(stderr, "wrong result: %s\n", qPrintable(w));
        for (const QString& m : m_missed)
            std::fprintf(stderr, "goal missed: %s\n", qPrintable(m));
        return !m_wrong.isEmpty() ? 1 : m_missed.isEmpty() ? 0 : 3;
    }

private:
    QStringList m_missed;
    QStringList m_wrong;
};
