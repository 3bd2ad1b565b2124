#pragma once
// The one template that every writer of a row another workstation (or library) writes too is tested by.
// For each column the writer's save writes, and for one column it does not write: a fresh row; the writer
// reads it (its window opens on it) and the librarian makes the changes; another workstation then changes
// that one column and commits; then the writer saves, every question left to its default button (No).
//
// No change is lost and no false question is asked:
// - the column the writer does not write keeps the other workstation's value, the writer's own changes are
//   stored, and nothing is asked;
// - a column the writer writes, changed by the other workstation too, keeps the other workstation's value:
//   the writer asked one question (or, a writer that refuses instead, said so and stored nothing), and
//   after the No none of its other columns changed either.
// A row another workstation deleted meanwhile is not written (nor made again): the writer says so and asks
// nothing.

#include "tests/support/TestMessageBoxes.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtTest>
#include <functional>

struct SharedRowWriter {
    QString name;
    QStringList written; // what the save writes (columns, or settings), each changed by the librarian
    QString kept;        // one column the save does not write; empty for a row that has none
    bool asks = true;    // a clash is asked (Yes/No); false: the save is refused and says so
    // A fresh row of the writer; false when it could not be made.
    std::function<bool()> make;
    // Opens the window on the row as the librarian does and makes the librarian's changes; returns the
    // save, which answers whether it stored them.
    std::function<std::function<bool()>()> open;
    // Another workstation's change of a column, committed.
    std::function<bool(const QString& column)> changeElsewhere;
    // The column's stored value as text.
    std::function<QString(const QString& column)> stored;
    // What the writer's save stores in a written column (empty: anything but what was there; "=": what was
    // there, a column the save writes back as it read it).
    std::function<QString(const QString& column)> mine;
    // Another workstation's deletion of the row, committed, and whether the row is there (both empty for a
    // row that is not deleted).
    std::function<bool()> deleteElsewhere;
    std::function<bool()> exists;
    // Another workstation's save of the row with every value as it was (a value changed and changed back);
    // empty for a row that is not touched so.
    std::function<bool()> touchElsewhere;
    // The save of a deleted row says why it stored nothing (false: the writer is the data layer, whose window
    // says it); its window closes all the same (true: the list under it is read again).
    bool tellsGone = true;
    bool closesOnRefusal = false;
};

namespace SharedRowWriters {

// The rows of the template: "<writer>: <column>" for each written column, "<writer>: <column> (niezapisywana)"
// for the one it does not write.
inline void AddRows(const QList<SharedRowWriter>& writers)
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<QString>("column");
    for (qsizetype i = 0; i < writers.size(); ++i) {
        const SharedRowWriter& w = writers[i];
        for (const QString& c : w.written)
            QTest::newRow(qPrintable(w.name + QStringLiteral(": ") + c)) << int(i) << c;
        if (!w.kept.isEmpty())
            QTest::newRow(qPrintable(w.name + QStringLiteral(": ") + w.kept + QStringLiteral(" (niezapisywana)"))) << int(i) << w.kept;
    }
}

// The rows of the deletion: "<writer>" for each writer whose row can be deleted.
inline void AddGoneRows(const QList<SharedRowWriter>& writers)
{
    QTest::addColumn<int>("writer");
    for (qsizetype i = 0; i < writers.size(); ++i)
        if (writers[i].deleteElsewhere)
            QTest::newRow(qPrintable(writers[i].name)) << int(i);
}

// The rows of the save over a row saved elsewhere unchanged: "<writer>" for each writer whose row can be.
inline void AddTouchedRows(const QList<SharedRowWriter>& writers)
{
    QTest::addColumn<int>("writer");
    for (qsizetype i = 0; i < writers.size(); ++i)
        if (writers[i].touchElsewhere)
            QTest::newRow(qPrintable(writers[i].name)) << int(i);
}

inline int Questions(const TestMessageBoxes& boxes)
{
    int n = 0;
    for (const Vey::MessageBoxRequest& r : boxes.shown()) {
        const unsigned buttons = r.flags & 0x0F;
        n += buttons == Vey::MB_YESNO || buttons == Vey::MB_YESNOCANCEL ? 1 : 0;
    }
    return n;
}

// Every written column holds what the writer's save stores there (before: the columns as the row was made).
inline void StoredMine(const SharedRowWriter& w, const QHash<QString, QString>& before)
{
    for (const QString& c : w.written) {
        const QString mine = w.mine(c);
        if (mine.isEmpty())
            QVERIFY2(w.stored(c) != before.value(c), qPrintable(c));
        else
            QCOMPARE(w.stored(c), mine == QLatin1String("=") ? before.value(c) : mine);
    }
}

// The writer's row made, its written columns as made (before), and its window opened; the window's save
// (empty when the row or the window could not be made).
inline std::function<bool()> Opened(const SharedRowWriter& w, QHash<QString, QString>& before)
{
    if (!w.make())
        return {};
    for (const QString& c : w.written)
        before.insert(c, w.stored(c));
    return w.open();
}

inline void Run(const SharedRowWriter& w, const QString& column)
{
    QHash<QString, QString> before;
    TestMessageBoxes boxes;
    const std::function<bool()> save = Opened(w, before);
    QVERIFY2(save, qPrintable(w.name));
    const QString was = w.stored(column);
    QVERIFY2(w.changeElsewhere(column), qPrintable(column));
    const QString theirs = w.stored(column);
    QVERIFY2(theirs != was, qPrintable(column + QStringLiteral(": ") + theirs));
    const bool saved = save();
    const QString said = boxes.texts().join(QStringLiteral(" | "));
    QCOMPARE(w.stored(column), theirs);
    if (column == w.kept) {
        QVERIFY2(saved, qPrintable(said));
        QVERIFY2(Questions(boxes) == 0, qPrintable(said));
        StoredMine(w, before);
        return;
    }
    QVERIFY2(!saved, qPrintable(said));
    QVERIFY2(Questions(boxes) == (w.asks ? 1 : 0), qPrintable(said));
    for (const QString& c : w.written)
        if (c != column)
            QCOMPARE(w.stored(c), before.value(c));
}

// The row saved elsewhere with its values as they were, between the writer's read and its save: no change,
// no question; the writer stores its own.
inline void RunTouched(const SharedRowWriter& w)
{
    QHash<QString, QString> before;
    TestMessageBoxes boxes;
    const std::function<bool()> save = Opened(w, before);
    QVERIFY2(save, qPrintable(w.name));
    QVERIFY(w.touchElsewhere());
    const bool saved = save();
    const QString said = boxes.texts().join(QStringLiteral(" | "));
    QVERIFY2(saved, qPrintable(said));
    QVERIFY2(Questions(boxes) == 0, qPrintable(said));
    StoredMine(w, before);
}

// The row deleted between the writer's read and its save.
inline void RunGone(const SharedRowWriter& w)
{
    QHash<QString, QString> before;
    TestMessageBoxes boxes;
    const std::function<bool()> save = Opened(w, before);
    QVERIFY2(save, qPrintable(w.name));
    QVERIFY(w.deleteElsewhere());
    QVERIFY(!w.exists());
    const bool saved = save();
    const QString said = boxes.texts().join(QStringLiteral(" | "));
    QVERIFY2(!saved || w.closesOnRefusal, qPrintable(said));
    QVERIFY2(Questions(boxes) == 0, qPrintable(said));
    QVERIFY2(boxes.count() > 0 || !w.tellsGone, "nothing said");
    QVERIFY2(!w.exists(), qPrintable(said));
}

} // namespace SharedRowWriters
