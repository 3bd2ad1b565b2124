// The hover tip: shown after the pointer rests over a focused owner, hidden after its time and then kept
// hidden until the pointer has left; asking the owner for the text; placement at the screen's edge.
#include "ui/CVEYToolTip.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

// Drives CVEYToolTip through its cycle of arming, showing, hiding and being blocked. QtTest calls
// init before and cleanup after every test, so each one gets a new window with two edits and a tip
// on the first. Rest stands for a pointer resting on the owner. After its time runs out the tip is
// disabled and ignores Rest until SetEnabled(true) is called. The short delays set in init decide
// how long the tests have to wait.
class TestVeyToolTip : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void textLosesTrailingBlanks();
    void showsAfterRestAndHidesItself();
    void needsTheFocus();
    void emptyTextNeverArms();
    void askOwner();
    void keptInsideTheScreen();

private:
    // Moves the cursor and then calls Arm itself, so the tests do not depend on the platform
    // delivering mouse moves.
    void Rest(CVEYToolTip* tip, QWidget* owner, QPoint at = QPoint(5, 5));

    QWidget* m_window = nullptr;
    QLineEdit* m_owner = nullptr;
    QLineEdit* m_other = nullptr;
    CVEYToolTip* m_tip = nullptr;
};

void TestVeyToolTip::init()
{
    m_window = new QWidget;
    auto* lay = new QVBoxLayout(m_window);
    m_owner = new QLineEdit(m_window);
    m_other = new QLineEdit(m_window);
    lay->addWidget(m_owner);
    lay->addWidget(m_other);
    m_tip = new CVEYToolTip(m_owner);
    // The waits of 80 ms below build on these two values. A tip that armed by mistake would show
    // after 30 ms and stay until about 90 ms, so at 80 ms it would still be seen.
    m_tip->SetShowDelay(30);
    m_tip->SetVisibleTime(60);
    m_window->show();
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // The tip shows only while its owner has the focus, so every test starts with it there.
    m_owner->setFocus();
}

void TestVeyToolTip::cleanup()
{
    delete m_window;
}

void TestVeyToolTip::Rest(CVEYToolTip* tip, QWidget* owner, QPoint at)
{
    QCursor::setPos(owner->mapToGlobal(at));
    tip->Arm();
}

void TestVeyToolTip::textLosesTrailingBlanks()
{
    m_tip->SetText(QStringLiteral("Godzina złożenia zamówienia \t\n"));
    QCOMPARE(m_tip->GetText(), QStringLiteral("Godzina złożenia zamówienia"));
}

void TestVeyToolTip::showsAfterRestAndHidesItself()
{
    m_tip->SetText(QStringLiteral("Podpowiedź\ndruga linia"));
    Rest(m_tip, m_owner);
    // Arm only starts the delay; nothing may appear straight away.
    QVERIFY(!m_tip->IsShown());
    QTRY_VERIFY(m_tip->IsShown());
    QVERIFY(m_tip->isVisible());
    // The tip goes 17 pixels right of and below the pointer: from (5, 5) to (22, 22) in the
    // owner's coordinates.
    QCOMPARE(m_tip->pos(), m_owner->mapToGlobal(QPoint(5 + 16 + 1, 5 + 16 + 1)));
    QVERIFY(m_tip->height() > m_tip->fontMetrics().height()); // two lines
    QTRY_VERIFY(!m_tip->IsShown());
    QVERIFY(!m_tip->IsEnabled());

    // Further moves over the owner do not bring it back until the pointer has left once.
    Rest(m_tip, m_owner);
    QTest::qWait(80);
    QVERIFY(!m_tip->IsShown());
    m_tip->SetEnabled(true);
    Rest(m_tip, m_owner);
    QTRY_VERIFY(m_tip->IsShown());
    m_tip->SetEnabled(true); // the owner's leave: hides at once
    QVERIFY(!m_tip->IsShown());
    QVERIFY(!m_tip->isVisible());
}

void TestVeyToolTip::needsTheFocus()
{
    m_tip->SetText(QStringLiteral("Podpowiedź"));
    // The focus moves within the same window, which stays active, so it is the owner's own focus
    // that counts.
    m_other->setFocus();
    Rest(m_tip, m_owner);
    QTest::qWait(80);
    QVERIFY(!m_tip->IsShown());
    m_owner->setFocus();
    // A refused attempt does not block the tip: arming again works without SetEnabled.
    Rest(m_tip, m_owner);
    QTRY_VERIFY(m_tip->IsShown());
}

void TestVeyToolTip::emptyTextNeverArms()
{
    QSignalSpy ask(m_tip, &CVEYToolTip::NeedText);
    Rest(m_tip, m_owner);
    QTest::qWait(80);
    QVERIFY(!m_tip->IsShown());
    // Without SetAskOwner an empty text is final, and the owner is not asked for one.
    QCOMPARE(ask.count(), 0);
}

void TestVeyToolTip::askOwner()
{
    m_tip->SetAskOwner(true);
    QString answer;
    // answer is captured by reference, so the text assigned further down is what the next request
    // gets.
    connect(m_tip, &CVEYToolTip::NeedText, this, [&answer](CVEYToolTip* tip) { tip->SetText(answer); });
    Rest(m_tip, m_owner);
    QTest::qWait(80);
    QVERIFY(!m_tip->IsShown()); // the owner had nothing to say
    answer = QStringLiteral("Komórka 3");
    // An empty answer leaves the tip enabled, so another rest is enough to ask again.
    Rest(m_tip, m_owner);
    QTRY_VERIFY(m_tip->IsShown());
    QCOMPARE(m_tip->GetText(), answer);
}

void TestVeyToolTip::keptInsideTheScreen()
{
    m_tip->SetText(QStringLiteral("Dość długi tekst podpowiedzi"));
    const QRect screen = m_owner->screen()->geometry();
    // ShowAt takes a point in the owner's coordinates. This one lies 2 pixels inside the bottom
    // right corner, where a tip placed right of and below it would run off the screen.
    const QPoint corner = m_owner->mapFromGlobal(screen.bottomRight() - QPoint(2, 2));
    m_tip->ShowAt(corner);
    const QRect g = m_tip->geometry();
    QVERIFY(screen.contains(g));
    // The tip is shifted back until 2 pixels remain to the screen's edge, both here and at the
    // bottom.
    QCOMPARE(screen.right() - g.right(), 2);
    QCOMPARE(screen.bottom() - g.bottom(), 2);
}

QTEST_MAIN(TestVeyToolTip)
#include "tst_vey_tooltip.moc"
