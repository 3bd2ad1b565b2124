// The desk's keys on an X desktop, without one: the X layer's bookkeeping of held keys fed keys and times
// of the test's own (which keys it holds, sends back or refuses, and when), and the key buffer refusing
// the rest of a code refused part-way by the time its keys were typed, however late they come.
#include "circulation/DeskKeys.h"
#include "tests/support/TestMessageBoxes.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/QtTest>
#include <QtTest/qtestspontaneevent.h>

namespace {

// A key event as the X server sends it: its kind (2 press, 3 release), its keycode; sent back by the
// layer with the high bit of its kind set.
QByteArray XKey(bool press, quint8 keycode, bool sentBack = false)
{
    QByteArray event(32, '\0');
    event[0] = char((press ? 2 : 3) | (sentBack ? 0x80 : 0));
    event[1] = char(keycode);
    return event;
}

constexpr quint8 kEnter = 36;

// What a look refused: when (-1: nothing), whether the librarian is told, whether the rest of the code
// is refused with it, and the time its last key was typed.
struct Refusal {
    qint64 at = -1;
    bool tell = false, rest = false;
    quint32 upTo = 0;
};

// One look every 20 ms from `from` to `to` (steady clock, ms) while no window can take keys, up to the
// look that refuses the held keys.
Refusal WaitBlocked(DeskKeys::KeyHold& hold, qint64 from, qint64 to)
{
    Refusal r;
    for (qint64 now = from; now <= to; now += 20) {
        (void)hold.Look(false, now);
        if (hold.TakeRefusal(&r.tell, &r.rest, &r.upTo)) {
            r.at = now;
            return r;
        }
    }
    return r;
}

} // namespace

class TestKeyHold : public QObject {
    Q_OBJECT

private slots:
    // Keys held while no window can take them are refused after two seconds of waiting, counted from the
    // first key held: the time the program was busy (a card opening from a slow server or a large photo)
    // does not count, nor the time before a key sent back came again and found its window blocked.
    void refusedAfterTheTimeWaited_data()
    {
        QTest::addColumn<qint64>("busyMs");      // the program busy this long after the first look
        QTest::addColumn<qint64>("sentBackAt");  // the keys sent back at 50 ms, one coming again blocked then (0: not sent)
        QTest::newRow("idle") << qint64(0) << qint64(0);
        QTest::newRow("busy 9 s, then idle") << qint64(9000) << qint64(0);
        QTest::newRow("a key sent back coming again 10 s later") << qint64(0) << qint64(10000);
    }
    void refusedAfterTheTimeWaited()
    {
        QFETCH(qint64, busyMs);
        QFETCH(qint64, sentBackAt);
        DeskKeys::KeyHold hold;
        QVERIFY(hold.Key(XKey(true, 10), 1000, false, false, false, 0));
        QVERIFY(hold.Key(XKey(false, 10), 1015, false, false, false, 0));
        qint64 waitFrom = 0;
        if (sentBackAt > 0) {
            // The window takes keys at 50 ms: both are sent back; the press comes again at once, the
            // release long after, when a window is blocked again.
            QCOMPARE(hold.Look(true, 50).size(), 2);
            QVERIFY(!hold.Key(XKey(true, 10, true), 1000, false, true, true, 60));
            QVERIFY(hold.Key(XKey(false, 10, true), 1015, false, true, false, sentBackAt));
            waitFrom = sentBackAt;
        }
        (void)hold.Look(false, waitFrom);
        // Busy: the next look comes late.
        const qint64 idleFrom = waitFrom + busyMs;
        const qint64 refused = WaitBlocked(hold, idleFrom, idleFrom + 5000).at;
        QVERIFY2(refused >= idleFrom + DeskKeys::KeyHold::kRefuseAfterMs - DeskKeys::KeyHold::kLongestStepMs,
                 qPrintable(QString::number(refused - idleFrom)));
        QVERIFY2(refused <= idleFrom + DeskKeys::KeyHold::kRefuseAfterMs + 40, qPrintable(QString::number(refused - idleFrom)));
        QVERIFY(!hold.Busy());
    }

    // A code cut by a window blocked in its middle: its first keys went on, the rest held and refused. The
    // librarian is told once; the rest of it typed on (to its Enter) is refused with it, silently, also
    // when held again; a code typed after a pause is a code of its own.
    void cutCodeRefusedWhole()
    {
        DeskKeys::KeyHold hold;
        // "B0" went on (the "0" sent back, on its way when a dialog blocks the window); "12" typed then.
        QVERIFY(!hold.Key(XKey(true, 56), 5000, false, false, true, 0));
        QVERIFY(hold.Key(XKey(true, 19), 5015, false, false, false, 10));
        QCOMPARE(hold.Look(true, 20).size(), 1);
        QVERIFY(hold.Key(XKey(true, 10), 5030, false, false, false, 30));
        QVERIFY(hold.Key(XKey(true, 11), 5045, false, false, false, 40));
        const Refusal cut = WaitBlocked(hold, 40, 4000);
        QVERIFY(cut.at > 0);
        QVERIFY(cut.tell && cut.rest);
        QCOMPARE(cut.upTo, quint32(5045));
        // The "0" comes again only after the refusal: it goes on to the program, typed before the last key
        // refused (the key buffer drops it with the rest).
        QVERIFY(!hold.Key(XKey(true, 19, true), 5015, false, true, true, cut.at + 10));
        // The rest of it, Enter, typed on while still blocked: held, refused silently.
        QVERIFY(hold.Key(XKey(true, kEnter), 5060, true, false, false, cut.at + 20));
        const Refusal rest = WaitBlocked(hold, cut.at + 20, cut.at + 4000);
        QVERIFY(rest.at > 0);
        QVERIFY(!rest.tell && !rest.rest);
        // A code typed two seconds later, blocked again: a code of its own, told.
        QVERIFY(hold.Key(XKey(true, 10), 7100, false, false, false, rest.at + 20));
        const Refusal next = WaitBlocked(hold, rest.at + 20, rest.at + 4000);
        QVERIFY(next.at > 0 && next.tell && next.rest);
        QVERIFY(!hold.Busy());
    }

    // The rest of a code refused part-way, given on to the program when a window takes keys again, is
    // refused to its Enter by the time its keys were typed, also when it comes long after the refusal
    // (held meanwhile); a code typed after a pause is read.
    void restRefusedByItsTypingTime()
    {
        TestMessageBoxes boxes;
        QWidget desk;
        auto* field = new QLineEdit(&desk);
        (new QVBoxLayout(&desk))->addWidget(field);
        DeskKeys::Buffer::Instance().AddDeskWindow(&desk);
        desk.show();
        QApplication::setActiveWindow(&desk);
        field->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&desk));
        const auto type = [field](const QString& text, quint64 typed) {
            for (QChar c : text) {
                const bool enter = c == QLatin1Char('\n');
                QKeyEvent e(QEvent::KeyPress, enter ? int(Qt::Key_Return) : int(c.unicode()), Qt::NoModifier,
                            enter ? QStringLiteral("\r") : QString(c));
                e.setTimestamp(typed);
                typed += 15;
                QSpontaneKeyEvent::setSpontaneous(&e);
                QCoreApplication::instance()->notify(field, &e);
            }
        };
        // Refused up to a key typed at 100000 ms; the rest comes 1.5 s later.
        DeskKeys::Buffer::Instance().RefuseRest(100000);
        QTest::qWait(1500);
        type(QStringLiteral("12\n"), 100015);
        QCOMPARE(field->text(), QString());
        type(QStringLiteral("47"), 103000);
        QCOMPARE(field->text(), QStringLiteral("47"));
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(" | ")));
    }
};

QTEST_MAIN(TestKeyHold)
#include "tst_keyhold.moc"
