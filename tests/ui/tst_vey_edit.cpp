// The validating edit: typing under each mask type, the date formatting, validity, focus colours, the
// focus coming back to an invalid edit, and the e-mail link.
#include "ui/CVEYEdit.h"
#include "tests/support/TestMessageBoxes.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Types a key script into a widget: "\b" Backspace, "\x7f" Delete, "\x01" Home, "\x04" Left,
// "^a" Ctrl+A; everything else is typed as the character itself.
void Type(QWidget* w, const QString& keys)
{
    // Events are sent straight to the widget, so it need not be shown or have the focus, and tests
    // of a bare edit need no window.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QChar c = keys.at(i);
        // Punctuation and letters outside ASCII keep this key code, so the edit can know them only
        // by their text.
        int key = Qt::Key_unknown;
        QString text(c);
        Qt::KeyboardModifiers mods = Qt::NoModifier;
        if (c == QLatin1Char('\b')) {
            key = Qt::Key_Backspace;
        } else if (c == QChar(0x7f)) {
            key = Qt::Key_Delete;
            // Delete, Home and Left carry no text; otherwise their script character would arrive
            // as typed input. Backspace keeps its own.
            text.clear();
        } else if (c == QChar(0x01)) {
            key = Qt::Key_Home;
            text.clear();
        } else if (c == QChar(0x04)) {
            key = Qt::Key_Left;
            text.clear();
        } else if (c == QLatin1Char('^') && i + 1 < keys.size()) {
            // Consumes the letter as well, so it is not typed again on the next pass. It must be a
            // letter from A to Z: "^a" gives Key_A + 0 and the text character 1, as a keyboard
            // sends for Ctrl+A. A "^" at the very end of a script is typed as itself.
            const QChar letter = keys.at(++i).toUpper();
            key = Qt::Key_A + (letter.unicode() - 'A');
            mods = Qt::ControlModifier;
            text = QString(QChar(char16_t(letter.unicode() - 'A' + 1)));
        } else if (c.unicode() < 128 && c.isLetterOrNumber()) {
            // Qt's key codes for digits and Latin letters equal their upper-case ASCII codes, so
            // "a" becomes 65, which is Key_A.
            key = c.toUpper().unicode();
        }
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(w, &release);
    }
}

// Counts focus arrivals on the widget it is installed on. It returns false for every event, so the
// widget still handles them all.
class FocusInCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::FocusIn)
            ++count;
        return false;
    }
};

// Stands in for the mail program. QDesktopServices calls the slot by its name, so open() must stay
// a slot of a class with Q_OBJECT.
class MailCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

// The _data functions feed the tests of the same name, one run per row. Mask rules are checked
// without a widget where possible, typing on an edit that is never shown, and focus behaviour in
// an active window.
class TestVeyEdit : public QObject {
    Q_OBJECT
private slots:
    void typing_data();
    void typing();
    void validity_data();
    void validity();
    void rangeWhileTyping();
    void ctrlShortcutsOnlyInFreeMask();
    void passwordStars();
    void unknownType();
    void getDateAndBounds();
    void focusLossAdjustsText();
    void focusColour();
    void invalidEditTakesFocusBack();
    void cancelButtonAndClosingWindow();
    void twoInvalidEditsDoNotBounce();
    void mailLink();
};

// Each row gives a key script, the text it must leave and whether that text is valid. The last two
// are separate on purpose: a mask may let a character in and still reject the finished text.
void TestVeyEdit::typing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    QTest::newRow("0 anything") << 0 << "" << "a1!?" << "a1!?" << true;
    QTest::newRow("1 letters") << 1 << "" << "ab1c" << "abc" << true;
    QTest::newRow("1 polish") << 1 << "" << "żółw" << "żółw" << true;
    // Any letter can be typed, but ü is not among the letters accepted on validation, while the
    // Polish ones above are.
    QTest::newRow("1 foreign letter typed, invalid") << 1 << "" << "über" << "über" << false;
    QTest::newRow("2 digits") << 2 << "" << "12a3" << "123" << true;
    QTest::newRow("2 minus first") << 2 << "" << "-5" << "-5" << true;
    QTest::newRow("2 minus later refused") << 2 << "" << "5-" << "5" << true;
    // An empty number is valid even though empty text is not allowed here, because it is read as
    // 0; the same empty text fails under type 3.
    QTest::newRow("2 empty") << 2 << "" << "" << "" << true;
    // The first letter is raised to upper case while typing.
    QTest::newRow("3 words") << 3 << "" << "ala ma-kota." << "Ala ma-kota." << true;
    QTest::newRow("3 refused chars") << 3 << "" << "a!b" << "Ab" << true;
    QTest::newRow("3 empty") << 3 << "" << "" << "" << false;
    // The dash is added as soon as the fourth digit is in, so the text is one character longer
    // than the keys.
    QTest::newRow("4 year gets dash") << 4 << "" << "2024" << "2024-" << false;
    QTest::newRow("4 month gets dash") << 4 << "" << "202412" << "2024-12-" << false;
    QTest::newRow("4 full date") << 4 << "" << "20241231" << "2024-12-31" << true;
    QTest::newRow("4 first digit 1 or 2") << 4 << "" << "3" << "" << false;
    // After "2024-1" the 3 would make month 13, so only that key is dropped and the text stays
    // open for 0, 1 or 2.
    QTest::newRow("4 month 13 refused") << 4 << "" << "202413" << "2024-1" << false;
    // A dash typed after a one-digit month closes it: "2024-1" becomes "2024-01-".
    QTest::newRow("4 one-digit month padded") << 4 << "" << "20241-" << "2024-01-" << false;
    // The first typed dash comes when "2024-" already has its own and is dropped. The second
    // follows "2024-5" and pads the month, and the 7 then completes a valid date with a one-digit
    // day.
    QTest::newRow("4 dash only after 4, 6, 7 chars") << 4 << "" << "2024-5-7" << "2024-05-7" << true;
    // The two literals join to 20240230. The 3 is accepted as day 3, and the 0 that would make it
    // day 30 is refused, which leaves a valid date.
    QTest::newRow("4 30 February refused") << 4 << "" << "2024023" "0" << "2024-02-3" << true;
    QTest::newRow("4 29 February 2024") << 4 << "" << "20240229" << "2024-02-29" << true;
    QTest::newRow("4 29 February 2023 refused") << 4 << "" << "20230229" << "2023-02-2" << true;
    // The year is judged only when the month begins: "1899-" still appears, and the next digit is
    // refused.
    QTest::newRow("4 year 1899 refused") << 4 << "" << "18991" << "1899-" << false;
    QTest::newRow("4 year 2031 accepted") << 4 << "" << "20310101" << "2031-01-01" << true;
    // Removing the dash must not bring it back at once although four digits remain, or the user
    // could never delete past it.
    QTest::newRow("4 backspace keeps dash away") << 4 << "" << "2024\b" << "2024" << false;
    QTest::newRow("4 backspace twice") << 4 << "" << "2024\b\b" << "202" << false;
    // Left puts the caret before the last digit, and Backspace works only at the end of the text,
    // so nothing changes.
    QTest::newRow("4 backspace only at end") << 4 << "" << "20241231\x04\b" << "2024-12-31" << true;
    // Delete works in one place only, directly before the last character; anywhere else it would
    // shift the digits against the dashes.
    QTest::newRow("4 delete before last char") << 4 << "" << "20241231\x04\x7f" << "2024-12-3" << true;
    QTest::newRow("4 delete at end refused") << 4 << "" << "20241231\x7f" << "2024-12-31" << true;
    QTest::newRow("4 delete elsewhere refused") << 4 << "" << "20241231\x01\x7f" << "2024-12-31" << true;
    QTest::newRow("4 letters refused") << 4 << "" << "2a0x" << "20" << false;
    QTest::newRow("5 in range") << 5 << "" << "90000000" << "90000000" << true;
    // The limits of the number are checked on validation, not while typing, so an eight-digit
    // number out of range can be typed in full.
    QTest::newRow("5 below range") << 5 << "" << "12345678" << "12345678" << false;
    // Zero is valid although it lies below the range; 1 is not, as the validity rows show.
    QTest::newRow("5 zero") << 5 << "" << "0" << "0" << true;
    QTest::newRow("5 limit 8") << 5 << "" << "9000000012" << "90000000" << true;
    QTest::newRow("6 in range") << 6 << "" << "10000001" << "10000001" << true;
    QTest::newRow("6 above range") << 6 << "" << "20000000" << "20000000" << false;
    // The first character must be a digit, so "a" is dropped. The "1" left over is too short to be
    // valid.
    QTest::newRow("7 letter first refused") << 7 << "" << "a1" << "1" << false;
    QTest::newRow("7 code") << 7 << "" << "1ab" << "1ab" << true;
    QTest::newRow("7 limit 6") << 7 << "" << "1234567" << "123456" << true;
    QTest::newRow("8 login") << 8 << "" << "abc123ż" << "abc123ż" << true;
    QTest::newRow("8 any char typed, invalid") << 8 << "" << "abc!" << "abc!" << false;
    QTest::newRow("8 limit 10") << 8 << "" << "12345678901" << "1234567890" << true;
    QTest::newRow("9 as 8") << 9 << "" << "tajne1" << "tajne1" << true;
    QTest::newRow("10 digit first") << 10 << "" << "a1" << "1" << true;
    QTest::newRow("10 letters later") << 10 << "" << "1a-b" << "1ab" << true;
    QTest::newRow("10 limit 12") << 10 << "" << "1234567890123" << "123456789012" << true;
    // The third decimal is refused, not rounded.
    QTest::newRow("11 two decimals") << 11 << "" << "12,345" << "12,34" << true;
    QTest::newRow("11 negative typed, invalid") << 11 << "" << "-12,5" << "-12,5" << false;
    // Only the second comma is dropped; the 3 after it still fits as the second decimal.
    QTest::newRow("11 one comma") << 11 << "" << "1,2,3" << "1,23" << true;
    // The point is not turned into a comma, so the digits run together as 15.
    QTest::newRow("11 point refused") << 11 << "" << "1.5" << "15" << true;
    QTest::newRow("12 money") << 12 << "" << "3,505" << "3,50" << true;
    QTest::newRow("13 address") << 13 << "" << "jan@x.pl" << "jan@x.pl" << true;
    QTest::newRow("13 bad char typed, invalid") << 13 << "" << "jan!x" << "jan!x" << false;
    QTest::newRow("14 nothing typed") << 14 << "" << "abc" << "" << false;
    QTest::newRow("15 owner's set") << 15 << "0123456789" << "1a2" << "12" << true;
    QTest::newRow("16 eleven digits") << 16 << "" << "123456789012" << "12345678901" << true;
    QTest::newRow("16 too short") << 16 << "" << "123" << "123" << false;
}

void TestVeyEdit::typing()
{
    QFETCH(int, type);
    QFETCH(QString, allowed);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    TestMessageBoxes boxes;
    CVEYEdit edit;
    edit.SetType(type, false);
    // The set is given after the type, and only by the row of the mask that takes its characters
    // from the owner.
    if (!allowed.isEmpty())
        edit.SetAllowedChars(allowed);
    Type(&edit, keys);
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.IsValid(false), valid);
    // Refused keys are silent; only the range and an unknown type bring up a message in the tests
    // below.
    QCOMPARE(boxes.count(), 0);
}

// These texts go to the mask directly, so they include ones that could not be typed, such as a
// date with three dashes.
void TestVeyEdit::validity_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("emptyAllowed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    // Text that is not a number reads as 0, which is valid as long as no range is set.
    QTest::newRow("2 text is 0") << 2 << false << "abc" << true;
    // One more than the largest 32-bit signed integer, 2147483647.
    QTest::newRow("2 too big") << 2 << false << "2147483648" << false;
    QTest::newRow("3 empty allowed") << 3 << true << "" << true;
    QTest::newRow("4 short month") << 4 << false << "2024-5-7" << true;
    QTest::newRow("4 before 1900") << 4 << false << "1899-12-31" << false;
    QTest::newRow("4 far future") << 4 << false << "2999-12-31" << true;
    // The last accepted year is 2999, as the row before the previous one's neighbour shows with
    // its final day.
    QTest::newRow("4 year 3000") << 4 << false << "3000-01-01" << false;
    QTest::newRow("4 no such day") << 4 << false << "2023-02-29" << false;
    QTest::newRow("4 three dashes") << 4 << false << "2024-1-1-" << false;
    QTest::newRow("4 empty") << 4 << false << "" << false;
    QTest::newRow("4 empty allowed") << 4 << true << "" << true;
    QTest::newRow("5 one below range") << 5 << false << "89999999" << false;
    QTest::newRow("5 one") << 5 << false << "1" << false;
    QTest::newRow("5 lower end") << 5 << false << "90000000" << true;
    QTest::newRow("6 lower end") << 6 << false << "10000000" << true;
    // A single "N" is the one-character exception; the "1" in the next row is too short.
    QTest::newRow("7 N") << 7 << false << "N" << true;
    QTest::newRow("7 one char") << 7 << false << "1" << false;
    QTest::newRow("7 upper case") << 7 << false << "1AB" << true;
    QTest::newRow("10 letter first") << 10 << false << "a1" << false;
    QTest::newRow("11 minus") << 11 << false << "-1" << false;
    QTest::newRow("14 text") << 14 << false << "x" << false;
    QTest::newRow("14 empty allowed") << 14 << true << "" << true;
    QTest::newRow("16 empty") << 16 << false << "" << false;
}

void TestVeyEdit::validity()
{
    QFETCH(int, type);
    QFETCH(bool, emptyAllowed);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    CVEYEditMask mask;
    mask.SetType(type, emptyAllowed);
    QCOMPARE(mask.IsValid(text), valid);
}

void TestVeyEdit::rangeWhileTyping()
{
    TestMessageBoxes boxes;
    CVEYEdit edit;
    edit.SetType(2, false);
    edit.SetRange(10, 100);
    Type(&edit, QStringLiteral("1"));
    // The range is tested after every key, not on the finished number. The 1 is below 10, so it is
    // taken back and the text is empty again.
    QCOMPARE(edit.text(), QString());
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Wartość spoza dopuszczalnego zakresu.")});
    QVERIFY(!edit.IsValid(false)); // 0 is outside 10..100

    boxes.clear();
    edit.SetRange(1, 365);
    // 3, 36 and 365 all lie within 1 to 365; the last 0 would make 3650, so it alone is undone and
    // brings one message.
    Type(&edit, QStringLiteral("3650"));
    QCOMPARE(edit.text(), QStringLiteral("365"));
    QCOMPARE(boxes.count(), 1);
    // Three Backspaces empty the edit without a message, although an empty text reads as 0. The
    // typed 0 is refused, which makes the second message.
    Type(&edit, QStringLiteral("\b\b\b0"));
    QCOMPARE(edit.text(), QString());
    QCOMPARE(boxes.count(), 2);
}

void TestVeyEdit::ctrlShortcutsOnlyInFreeMask()
{
    CVEYEdit masked;
    masked.SetType(2, false);
    Type(&masked, QStringLiteral("12^a3"));
    // A masked edit ignores Ctrl+A, so the 3 is added at the end. In the free one below everything
    // gets selected and the 3 replaces it.
    QCOMPARE(masked.text(), QStringLiteral("123"));

    CVEYEdit free;
    free.SetType(0, false);
    Type(&free, QStringLiteral("12^a3"));
    QCOMPARE(free.text(), QStringLiteral("3"));
}

void TestVeyEdit::passwordStars()
{
    CVEYEdit edit;
    edit.SetType(9, false);
    QCOMPARE(edit.echoMode(), QLineEdit::Password);
    // The star comes from the edit's own style, so the hint is asked of that style with the edit
    // as its widget.
    QCOMPARE(edit.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &edit), int('*'));
}

void TestVeyEdit::unknownType()
{
    TestMessageBoxes boxes;
    CVEYEdit edit;
    edit.SetType(4, false);
    edit.setText(QStringLiteral("2024-01-01"));
    // An unknown type is refused as a whole: the message appears, and the previous mask and the
    // text stay as they were.
    edit.SetType(17, false);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Nieznany typ maski.")});
    QCOMPARE(edit.GetType(), 4);
    QCOMPARE(edit.text(), QStringLiteral("2024-01-01"));
}

void TestVeyEdit::getDateAndBounds()
{
    CVEYEditMask mask;
    mask.SetType(4, true);
    // Month and day are padded to two digits, so the result always has the same form.
    QCOMPARE(mask.GetDate(QStringLiteral("2024-5-7")), QStringLiteral("2024-05-07"));
    QCOMPARE(mask.GetDate(QString()), QString());
    mask.SetMaxDate(QStringLiteral("2024-05-06"));
    QVERIFY(!mask.IsValid(QStringLiteral("2024-5-7")));
    // The limit itself is allowed. Compared as raw text, "2024-5-7" would sort after "2024-05-07"
    // and fail, so the check has to work on the date and not on the characters as typed.
    mask.SetMaxDate(QStringLiteral("2024-05-07"));
    QVERIFY(mask.IsValid(QStringLiteral("2024-5-7")));
    mask.SetMinDate(QStringLiteral("2024-05-08"));
    QVERIFY(!mask.IsValid(QStringLiteral("2024-5-7")));
    // The lower limit is now a day after the date, and a date that fails validation comes back as
    // an empty string.
    QCOMPARE(mask.GetDate(QStringLiteral("2024-5-7")), QString());

    CVEYEdit edit;
    edit.SetType(4, false);
    Type(&edit, QStringLiteral("20240507"));
    QCOMPARE(edit.GetDate(), QStringLiteral("2024-05-07"));
}

void TestVeyEdit::focusLossAdjustsText()
{
    QWidget w;
    auto* words = new CVEYEdit(&w);
    auto* code = new CVEYEdit(&w);
    auto* other = new QPushButton(&w);
    auto* lay = new QVBoxLayout(&w);
    lay->addWidget(words);
    lay->addWidget(code);
    lay->addWidget(other);
    words->SetType(3, false);
    code->SetType(7, false);
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    words->setFocus();
    Type(words, QStringLiteral("  ala "));
    code->setFocus();
    // The spaces at both ends go when the focus leaves, not while typing.
    QCOMPARE(words->text(), QStringLiteral("Ala"));
    Type(code, QStringLiteral("1ab"));
    other->setFocus();
    // This mask turns letters to upper case only on leaving; up to then the text stays "1ab".
    QCOMPARE(code->text(), QStringLiteral("1AB"));
}

void TestVeyEdit::focusColour()
{
    QWidget w;
    auto* a = new CVEYEdit(&w);
    auto* b = new CVEYEdit(&w);
    auto* lay = new QVBoxLayout(&w);
    lay->addWidget(a);
    lay->addWidget(b);
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const QColor yellow(255, 255, 0);
    a->setFocus();
    QCOMPARE(a->palette().color(QPalette::Base), yellow);
    QVERIFY(b->palette().color(QPalette::Base) != yellow);
    b->setFocus();
    QVERIFY(a->palette().color(QPalette::Base) != yellow);
    QCOMPARE(b->palette().color(QPalette::Base), yellow);

    b->SetFocusBkColor(QColor(0, 255, 0));
    // A new focus colour shows at once on the edit that has the focus, while the normal colour set
    // next is checked after the focus has left.
    QCOMPARE(b->palette().color(QPalette::Base), QColor(0, 255, 0));
    b->SetBkColor(QColor(10, 20, 30));
    a->setFocus();
    QCOMPARE(b->palette().color(QPalette::Base), QColor(10, 20, 30));
}

void TestVeyEdit::invalidEditTakesFocusBack()
{
    QWidget w;
    auto* bad = new CVEYEdit(&w);
    auto* other = new CVEYEdit(&w);
    auto* button = new QPushButton(QStringLiteral("Dalej"), &w);
    auto* lay = new QVBoxLayout(&w);
    lay->addWidget(bad);
    lay->addWidget(other);
    lay->addWidget(button);
    bad->SetType(3, false); // an empty text is invalid
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    bad->setFocus();
    button->setFocus();
    // The focus may come back only after setFocus() has returned, so the check polls instead of
    // reading it once.
    QTRY_COMPARE(QApplication::focusWidget(), bad);

    Type(bad, QStringLiteral("ok"));
    button->setFocus();
    // Gives a late return of focus time to happen; without the wait the check could pass too
    // early.
    QTest::qWait(20);
    QCOMPARE(QApplication::focusWidget(), button);
}

void TestVeyEdit::cancelButtonAndClosingWindow()
{
    QDialog dlg;
    auto* bad = new CVEYEdit(&dlg);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    auto* plainCancel = new QPushButton(QStringLiteral("Anuluj"), &dlg);
    // A plain button has to be marked, or leaving the invalid edit for it would send the focus
    // back. The Cancel button of the button box needs no mark.
    CVEYEdit::MarkAsCancel(plainCancel);
    auto* lay = new QVBoxLayout(&dlg);
    lay->addWidget(bad);
    lay->addWidget(box);
    lay->addWidget(plainCancel);
    bad->SetType(3, false);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    QVERIFY(QTest::qWaitForWindowActive(&dlg));

    bad->setFocus();
    box->button(QDialogButtonBox::Cancel)->setFocus();
    QTest::qWait(20);
    QCOMPARE(QApplication::focusWidget(), box->button(QDialogButtonBox::Cancel));

    bad->setFocus();
    plainCancel->setFocus();
    QTest::qWait(20);
    QCOMPARE(QApplication::focusWidget(), plainCancel);

    // Esc closes the dialog; the invalid edit must not hold it open or take the focus back.
    bad->setFocus();
    QTest::keyClick(bad, Qt::Key_Escape);
    QTest::qWait(20);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

void TestVeyEdit::twoInvalidEditsDoNotBounce()
{
    QWidget w;
    auto* first = new CVEYEdit(&w);
    auto* second = new CVEYEdit(&w);
    auto* lay = new QVBoxLayout(&w);
    lay->addWidget(first);
    lay->addWidget(second);
    first->SetType(3, false);
    second->SetType(3, false);
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    first->setFocus();
    FocusInCounter secondFocus;
    // Installed once the first edit has the focus, so the count covers only what the click and its
    // aftermath bring.
    second->installEventFilter(&secondFocus);
    QTest::mouseClick(second, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), first);
    QTest::qWait(50);
    QCOMPARE(QApplication::focusWidget(), first);
    // The one arrival is the click itself. The second edit is invalid too, but losing the focus to
    // the first must not make it ask for it back, or the two would pass it to and fro without end.
    QCOMPARE(secondFocus.count, 1);
}

void TestVeyEdit::mailLink()
{
    MailCatcher catcher;
    // From here on mailto links go to the catcher and no mail program starts. The handler is
    // global, so it is removed at the end of the test, before the local catcher is gone.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    QWidget w;
    auto* edit = new CVEYEdit(&w);
    auto* lay = new QVBoxLayout(&w);
    lay->addWidget(edit);
    edit->SetType(13, true);
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));

    edit->setText(QStringLiteral("a@b.p"));
    // Six pixels in from the left edge, which falls on the text, as the link check below needs.
    const QPoint overText(edit->contentsRect().left() + 6, edit->height() / 2);
    QTest::mouseMove(edit, overText);
    QVERIFY(edit->IsOverLink());
    QVERIFY(edit->font().underline());
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, overText);
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first().scheme(), QStringLiteral("mailto"));
    QCOMPARE(catcher.urls.first().path(), QStringLiteral("a@b.p"));

    edit->setText(QStringLiteral("a@b."));
    // Nothing follows the dot, so this is not an address and the count stays at 1.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, overText);
    QCOMPARE(catcher.urls.size(), 1);

    // Clicking past the end of the text is not a click on the link.
    edit->setText(QStringLiteral("a@b.pl"));
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit->width() - 4, edit->height() / 2));
    QCOMPARE(catcher.urls.size(), 1);

    // A question mark cannot add headers to the message.
    edit->setText(QStringLiteral("a@b.pl?attach=/etc/passwd"));
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, overText);
    // The link still opens, with the part after the question mark kept out of the query.
    QCOMPARE(catcher.urls.size(), 2);
    QVERIFY(catcher.urls.last().query().isEmpty());
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
}

// The moc file is included below because classes with Q_OBJECT are defined in this source file and
// not in a header.
QTEST_MAIN(TestVeyEdit)
#include "tst_vey_edit.moc"
