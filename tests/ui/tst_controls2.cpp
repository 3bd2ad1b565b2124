/*
 * Checks a command runner and a set of small controls by calling them directly and comparing their
 * state, mostly without waiting for timers or real input. Each slot builds its own objects, but
 * some state outlives a slot: the splash's enabled flag and instance, the hyperlink's static
 * opener and an environment variable. Within a slot the order of calls matters, since later checks
 * build on what earlier calls left behind, as with the scroll position of the credits or the saved
 * tool bar layout.
 */
#include "ui/CCreditsStatic.h"
#include "ui/CSplashWnd.h"
#include "ui/CVEYBannerStatic.h"
#include "ui/CVEYHyperLink.h"
#include "ui/CVEYRichLabel.h"
#include "ui/CVEYToolBar.h"
#include "ui/ExecCmd.h"
#include "ui/ListIcons.h"
#include "tests/support/TestMessageBoxes.h"

#include <QAction>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

class TestControls2 : public QObject {
    Q_OBJECT
private slots:
    void execCmd()
    {
        // A megabyte of output: read while the command runs, not after it (which would hang on a full pipe).
        QElapsedTimer t;
        t.start();
        // yes writes two bytes a line, "x" and a newline, so 2097152 bytes hold 1048576 letters
        // once tr has dropped the newlines. The text sent to stderr must come back too, after the
        // rest.
        const QString big = ExecCmd("/bin/sh -c \"yes x | head -c 2097152 | tr -d '\\n'; echo err >&2\"", 20000);
        QVERIFY(t.elapsed() < 10000);
        QCOMPARE(big.count('x'), 1048576);
        QVERIFY(big.endsWith("err\n"));

        QCOMPARE(ExecCmd("/bin/true", 5000), QString());
        // A program that cannot be started is reported in the returned text, so a caller can't
        // tell it from output by the type alone.
        QCOMPARE(ExecCmd("/no/such/program --x", 5000), QString("[ExecCmd] ERROR: Unable to run process!\n"));

        t.restart();
        // The limit of 500 ms ends the wait long before the 30 seconds of sleep, and what was
        // written until then is still returned.
        const QString partial = ExecCmd("/bin/sh -c \"echo started; sleep 30\"", 500);
        QVERIFY(t.elapsed() < 5000);
        QCOMPARE(partial, QString("started\n"));
    }

    void richLabelRuns()
    {
        CVEYRichLabel label;
        QVERIFY(label.AddText("a", 0, -1));
        QVERIFY(label.AddText("b", CVEYRichLabelItem::Bold | 0x0000FF, 0xFFFFFF));
        QVERIFY(label.AddText("c", 0, -1));
        // An empty text, a negative index and an index past the three runs are refused, and the
        // count stays 3.
        QVERIFY(!label.SetItem(0, CVEYRichLabelItem("", 0, -1)));
        QVERIFY(!label.SetItem(-1, CVEYRichLabelItem("x", 0, -1)));
        QVERIFY(!label.SetItem(4, CVEYRichLabelItem("x", 0, -1)));
        QVERIFY(label.SetItem(0, CVEYRichLabelItem("z", 0, -1)));
        QCOMPARE(label.GetCount(), 3);
        QCOMPARE(label.GetItem(0).text, QString("z"));
        // Reading out of range does not fail: it gives an item with no text on the button face
        // colour.
        QCOMPARE(label.GetItem(5).text, QString());
        QCOMPARE(label.GetItem(5).background, CVEYRichLabel::ButtonFace());
        QVERIFY(!label.RemoveItem(3));
        label.RemoveAll();
        QCOMPARE(label.GetCount(), 0);
    }

    void creditsWrap()
    {
        QWidget parent;
        CCreditsStatic credits(&parent);
        credits.resize(100, 20);
        credits.AddText("VEY Lumetra", 0, -1);
        credits.StartCredits();
        QCOMPARE(credits.Period(), 20);
        QCOMPARE(credits.Speed(), 500);
        const int total = credits.TotalWidth();
        QVERIFY(total > 0);
        // Each step moves the text one pixel to the left, so from 0 it takes as many steps as the
        // text is wide to reach -total.
        for (int i = 0; i < total; ++i)
            credits.Step();
        QCOMPARE(credits.X(), -total);
        credits.Step(); // the last pixel has left: the runs come in again at the right edge
        QCOMPARE(credits.X(), 100);
        credits.Step();
        QCOMPARE(credits.X(), 99);

        CCreditsStatic empty;
        // Without any runs the width is nothing to scroll, and the position must stay at 0.
        empty.StartCredits();
        empty.Step();
        QCOMPARE(empty.X(), 0);
    }

    void splashSwallowsFirstKey()
    {
        QMainWindow main;
        main.show();
        QVERIFY(!CSplashWnd::HideOnUserInput(nullptr));
        CSplashWnd::SetEnabled(false);
        CSplashWnd::ShowSplash(&main);
        QVERIFY(!CSplashWnd::Instance());

        CSplashWnd::SetEnabled(true);
        CSplashWnd::ShowSplash(&main);
        QVERIFY(CSplashWnd::Instance());
        QCOMPARE(CSplashWnd::PictureId(), 392);
        // Moving the mouse does not count as user input that closes the splash.
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QVERIFY(!CSplashWnd::HideOnUserInput(&move));
        QVERIFY(CSplashWnd::Instance());

        // Counts the key presses that reach the window. Returning false lets them pass on, so the
        // counter itself changes nothing.
        struct KeyCounter : QObject {
            int keys = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::KeyPress)
                    ++keys;
                return false;
            }
        } counter;
        main.installEventFilter(&counter);
        QTest::keyClick(&main, Qt::Key_A);
        QVERIFY(!CSplashWnd::Instance());
        QCOMPARE(counter.keys, 0); // the first key closed the splash and went no further
        QTest::keyClick(&main, Qt::Key_B);
        QCOMPARE(counter.keys, 1);
        CSplashWnd::ShowSplash(&main); // one splash a run at most is the caller's rule; a new one is allowed here
        QVERIFY(CSplashWnd::Instance());
        CSplashWnd::Instance()->HideSplashScreen();
        // The instance may go only once the event loop runs, so this check keeps processing events
        // until it is gone or the time is up.
        QTRY_VERIFY(!CSplashWnd::Instance());
    }

    void bannerBands()
    {
        // A narrow banner still gets bands of width 1, not 0.
        QCOMPARE(CVEYBannerStatic::BandWidth(100), 1);
        QCOMPARE(CVEYBannerStatic::BandWidth(1280), 10);
        QCOMPARE(CVEYBannerStatic::BandGrey(240, 0, 100), 240);
        QCOMPARE(CVEYBannerStatic::BandGrey(240, 100, 100), 0);
        // The grey does not fall evenly: halfway it is 180, not 120, which fits 240 * (1 - 0.5 *
        // 0.5).
        QCOMPARE(CVEYBannerStatic::BandGrey(240, 50, 100), 180);
    }

    void hyperlinkFailure()
    {
        TestMessageBoxes boxes;
        CVEYHyperLink link;
        link.SetWindowText("opis.xyz");
        QString opened;
        // The opener replaces the real launch and its result decides what follows: 31 brings the
        // message about a missing association and leaves the link unvisited, 0 counts as success.
        // This lambda refers to a local variable, and the one set below, which captures nothing,
        // takes its place before the slot ends.
        CVEYHyperLink::s_opener = [&](const QString& target) {
            opened = target;
            return 31;
        };
        link.Open();
        QCOMPARE(opened, QString("opis.xyz")); // no target: the text shown opens
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.texts().first(), QString("Unable to open program:\n\nThere is no application associated\n"
                                                "with the given filename extension."));
        QVERIFY(!link.IsVisited());
        CVEYHyperLink::s_opener = [](const QString&) { return 0; };
        link.SetURL("https://example.invalid/");
        link.Open();
        QVERIFY(link.IsVisited());
        QCOMPARE(CVEYHyperLink::FailureReason(26), QString("A sharing violation occurred. "));
    }

    void toolbarLayout()
    {
        QTemporaryDir cfg;
        // Set before the first tool bar is created, so that settings looked up through this
        // variable land in the temporary folder.
        qputenv("XDG_CONFIG_HOME", cfg.path().toUtf8());
        QMainWindow main;
        QList<QAction*> actions;
        for (int i = 0; i < 3; ++i)
            actions << new QAction(QString("A%1").arg(i), &main);
        QList<VeyToolButton> table(3);
        for (int i = 0; i < 3; ++i) {
            table[i].command = 100 + i;
            table[i].text = QString("Przycisk numer %1").arg(i);
        }
        // Commands 100 to 102 map to actions 0 to 2; value() gives a null pointer for any other
        // number, such as 0.
        auto actionFor = [&](int c) { return actions.value(c - 100); };
        {
            CVEYToolBar bar;
            QVERIFY(bar.Create(&main, &table, "Toolbars", "Main", actionFor));
            QCOMPARE(bar.actions().size(), 3);
            VeyToolButton e;
            QString text;
            // The size of 8 leaves room for a terminator, so seven characters of the text remain.
            QVERIFY(bar.GetButtonInfo(1, e, text, 8));
            QCOMPARE(text, QString("Przycis")); // cut to the buffer
            QVERIFY(!bar.GetButtonInfo(3, e, text, 8));
            // EndAdjust() saves this layout. The next SetLayout() is not followed by it, so
            // Reset() drops {100} and brings the saved one back, with the 0 that is no command of
            // the table.
            bar.SetLayout({102, 0, 100});
            bar.EndAdjust();
            bar.SetLayout({100});
            bar.Reset();
            QCOMPARE(bar.Layout(), QList<int>({102, 0, 100}));
        }
        // Without a key nothing is saved or restored.
        CVEYToolBar unsaved;
        QVERIFY(unsaved.Create(&main, &table, "", "", actionFor));
        unsaved.SetLayout({101});
        unsaved.Reset();
        QCOMPARE(unsaved.Layout(), QList<int>({101}));

        QList<QIcon> icons{QIcon()};
        LoadListIcons(icons, false);
        QCOMPARE(icons.size(), 8);
        // The list already holds 8 icons here and ends with 9, so a call does not append a whole
        // new set.
        LoadListIcons(icons, true);
        QCOMPARE(icons.size(), 9);
    }
};

QTEST_MAIN(TestControls2)
#include "tst_controls2.moc"
