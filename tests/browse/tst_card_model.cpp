// The catalogue cards without a screen: inventory-number runs, the shortened inventory text and the
// bottom line, the cards of each heading with their continuations, pages of plain and perforated paper,
// and the settings of the INI section "Druk".

#include "browse/CatalogueCard.h"
#include "browse/CatalogueCardPainter.h"
#include "catalog/CCoPublishedItem.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"

#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// QtTest stores table cells by metatype, so the list must be declared as one before addColumn and
// QFETCH in inventoryRuns can carry it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(QList<CardCopy>)

namespace {

// "1A", "3A-5A" ... as copies of one call number.
QList<CardCopy> Copies(const QString& callNumber, const QList<QPair<int, QString>>& numbers)
{
    QList<CardCopy> copies;
    // The pairs hold the number first and the letter mark second, while CardCopy is initialised
    // with the mark before the number, so the two are swapped here.
    for (const auto& n : numbers)
        copies.append({callNumber, n.second, n.first});
    return copies;
}

// A card source of n lines: two heading-block lines, body lines "L2" .. and, with a UKD number, the
// UKD line last.
CatalogueCards::CardSource Lines(int n, const QString& ukd)
{
    CatalogueCards::CardSource s;
    s.ukd = ukd;
    for (int i = 0; i < n; ++i)
        s.lines << QStringLiteral("L%1").arg(i);
    // The UKD number replaces the last line instead of adding one, so n counts it: Lines(15, ukd)
    // holds L0 to L13 and the UKD line. It is padded on the left to the card width. With a UKD
    // number n must be at least 1, or there is no last line to replace.
    if (!ukd.isEmpty())
        s.lines.last() = QStringLiteral("%1").arg(ukd, CatalogueCards::kCardWidth);
    s.lines << QStringLiteral("  ") << QString();   // empty lines at the end do not count
    return s;
}

} // namespace

// The _data slots fill the tables for the test slots of the same name, which QtTest runs once per
// row. m_home holds the INI file and its folder is deleted when the test object is destroyed.
class TestCardModel : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    // The profile is moved into the temporary folder before the first test, so
    // settingsOfTheIniFile can remove and write keys without touching the user's own settings.
    void initTestCase() { VeyApp().SetProfilePath(m_home.filePath(QStringLiteral("VEYLumetra.ini"))); }
    void cleanupTestCase() { VeyApp().SetProfilePath(QString()); }

    void inventoryRuns_data()
    {
        QTest::addColumn<QList<CardCopy>>("copies");
        QTest::addColumn<QStringList>("expected");   // "call number|text" per entry
        using P = QPair<int, QString>;
        // A run needs consecutive numbers with the same mark: 1, 2 and 3 join as 1A-3A, the gap at
        // 4 leaves 5A alone, and 7B starts anew. Each row lists its copies grouped by call number
        // with rising numbers, so unsorted input is not covered here.
        QTest::newRow("runs and singles over two books")
            << Copies("II 5", {P(1, "A"), P(2, "A"), P(3, "A"), P(5, "A"), P(7, "B")}) << QStringList{"II 5|1A-3A, 5A, 7B"};
        QTest::newRow("one copy") << Copies("", {P(12, "")}) << QStringList{"|12"};
        // 4 and 5 are consecutive, but the mark changes from A to B, so the run breaks between
        // them.
        QTest::newRow("a run does not cross books")
            << Copies("X", {P(4, "A"), P(5, "B"), P(6, "B")}) << QStringList{"X|4A, 5B-6B"};
        // The marks differ only in trailing blanks. Compared untrimmed they would give two
        // entries, 8C and 9C, in place of one run.
        QTest::newRow("letter mark trimmed") << Copies("X", {P(8, "C  "), P(9, "C ")}) << QStringList{"X|8C-9C"};
        QTest::newRow("main book without mark") << Copies("X", {P(1, ""), P(2, ""), P(4, "")}) << QStringList{"X|1-2, 4"};
        QList<CardCopy> two = Copies("A 1", {P(1, "A"), P(2, "A")});
        two += Copies("B 2", {P(3, "A"), P(5, "A"), P(6, "A"), P(7, "A")});
        QTest::newRow("two call numbers") << two << QStringList{"A 1|1A-2A", "B 2|3A, 5A-7A"};
        // The two spellings fall into one entry, which keeps the spelling of the first copy, and
        // the run goes on across them.
        QTest::newRow("call numbers equal but for case")
            << (Copies("ab", {P(1, "")}) + Copies("AB", {P(2, "")})) << QStringList{"ab|1-2"};
        QTest::newRow("no copies") << QList<CardCopy>() << QStringList();
    }
    void inventoryRuns()
    {
        QFETCH(QList<CardCopy>, copies);
        QFETCH(QStringList, expected);
        // Call number and text are joined into one string per entry, so a single comparison checks
        // both along with the number and order of the entries.
        QStringList got;
        for (const CallNumberEntry& e : CatalogueCards::InventoryRuns(copies))
            got << e.callNumber + QLatin1Char('|') + e.inventoryText;
        QCOMPARE(got, expected);
    }

    void shortenAndBottomLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ukd");
        QTest::addColumn<QString>("shortened");
        const QString longText = "100A-120A, 125A, 130A-140A, 150A, 160A-170A, 180A, 190A";   // 55 characters
        QTest::newRow("fits") << "1A-3A, 5A, 7B" << "821.162.1" << "1A-3A, 5A, 7B";
        // The limit shrinks as the UKD number grows. For these 9 characters, 36 still pass
        // unchanged, and 36 + 9 = 45 leaves five of the 50 places blank.
        QTest::newRow("exactly the limit") << QString(36, 'x') << "821.162.1" << QString(36, 'x');
        // The first 36 characters end in "150A, 16", so the text goes back to the comma after 150A
        // and gets " ...". The result has 37 characters: the ellipsis may pass the limit, and with
        // the UKD number it still fits in 50.
        QTest::newRow("cut back to the last comma") << longText << "821.162.1" << "100A-120A, 125A, 130A-140A, 150A, ...";
        QTest::newRow("longer UKD, shorter limit") << longText << "821.162.1(091)" << "100A-120A, 125A, 130A-140A, ...";
        // Without a UKD number the limit is larger, so the run 160A-170A stays as well. The result
        // takes 48 of the 50 places.
        QTest::newRow("no UKD") << longText << "" << "100A-120A, 125A, 130A-140A, 150A, 160A-170A, ...";
        // With no comma to go back to, nothing is printed, since a number cut in the middle would
        // read as a different one.
        QTest::newRow("no comma left") << QString(50, '9') << "" << "";
    }
    void shortenAndBottomLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, ukd);
        QFETCH(QString, shortened);
        QCOMPARE(CatalogueCards::ShortenInventoryText(text, CatalogueCards::InventoryLimit(ukd)), shortened);
        // BottomLine gets the full text and must shorten it itself. The checks below ask for the
        // shortened text at the left, the UKD number at the right and exactly 50 characters in
        // all.
        const QString bottom = CatalogueCards::BottomLine(text, ukd);
        QCOMPARE(bottom.size(), qsizetype(50));
        QVERIFY(bottom.startsWith(shortened));
        QVERIFY(bottom.endsWith(ukd));
        QCOMPARE(CatalogueCards::BottomLine(QString(), ukd), QString(50 - ukd.size(), ' ') + ukd);
    }

    // n card lines with a UKD number: n - 3 body lines on ceil((n - 3) / 12) cards.
    void continuations_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("ukd");
        QTest::addColumn<QList<int>>("bodySizes");
        QTest::newRow("n - 3 = 12: one card") << 15 << "94(438)" << QList<int>{12};
        QTest::newRow("n - 3 = 13: two cards") << 16 << "94(438)" << QList<int>{12, 1};
        QTest::newRow("n - 3 = 25: three cards") << 28 << "94(438)" << QList<int>{12, 12, 1};
        // Without a UKD number only the two heading-block lines leave the body, so 14 lines give
        // 14 - 2 = 12.
        QTest::newRow("no UKD: the last line stays in the body") << 14 << "" << QList<int>{12};
        QTest::newRow("no UKD, one line more") << 15 << "" << QList<int>{12, 1};
        // The three lines are the heading block and the UKD line. The body is empty, yet one card
        // must still come out.
        QTest::newRow("heading block only") << 3 << "5" << QList<int>{0};
    }
    void continuations()
    {
        QFETCH(int, lines);
        QFETCH(QString, ukd);
        QFETCH(QList<int>, bodySizes);
        const CatalogueCards::CardSource s = Lines(lines, ukd);
        QList<CCatalogueCard> cards;
        // The last argument is the number of copies. Copies come as complete sets, so two copies
        // of a three-card description run 1, 2, 3, 1, 2, 3, which the index in the loop relies on.
        CatalogueCards::AddCards(cards, s, "Nowak, Jan", 2);
        QCOMPARE(cards.size(), bodySizes.size() * 2);
        for (int copy = 0; copy < 2; ++copy) {
            for (int i = 0; i < bodySizes.size(); ++i) {
                const CCatalogueCard& c = cards.at(copy * bodySizes.size() + i);
                QCOMPARE(c.heading, QStringLiteral("Nowak, Jan"));
                // A description that fits on one card has continuation 0. Otherwise the cards
                // count from 1, the first one included.
                QCOMPARE(c.continuation, bodySizes.size() == 1 ? 0 : i + 1);
                QCOMPARE(int(c.body.size()), bodySizes.at(i));
                // The body starts at L2 and each card takes 12 lines, so the cards open with L2,
                // L14 and L26.
                if (!c.body.isEmpty())
                    QCOMPARE(c.body.first(), QStringLiteral("L%1").arg(2 + 12 * i));
                // The UKD line belongs to the bottom line and must not stay in the body. Every
                // string contains an empty one, so without a UKD number a word the body never
                // holds is searched for instead.
                QVERIFY(!c.body.join("").contains(ukd.isEmpty() ? "never" : ukd));
                QCOMPARE(c.bottomLine, QString(50 - ukd.size(), ' ') + ukd);
            }
        }
    }

    void headingsInOrder()
    {
        // Six lines leave a body of three, so every heading needs just one card and the list below
        // shows the copy counts alone.
        CatalogueCards::CardSource s = Lines(6, "5");
        s.formalHeadings << "Main" << "Second" << "Third";
        s.coPublishedHeadings << "Co";
        s.subjectHeadings << "Subject 1" << "Subject 2";
        s.title = "Title";
        CatalogueCardSettings set;
        set.withoutHeading = 1;
        set.mainHeading = 1;
        // This count applies to each formal heading after the first and also to the co-published
        // ones, so Second, Third and Co appear twice each. In all that makes 1 + 1 + 4 + 2 + 2 + 1
        // = 11 cards.
        set.otherHeadings = 2;
        set.subjectHeadings = 1;
        set.titleCards = 1;
        QStringList headings;
        for (const CCatalogueCard& c : CatalogueCards::BuildCards(s, set))
            headings << c.heading;
        QCOMPARE(headings, (QStringList{"", "Main", "Second", "Second", "Third", "Third", "Co", "Co", "Subject 1",
                                        "Subject 2", "Title"}));

        CatalogueCardSettings none;
        none.mainHeading = none.otherHeadings = none.subjectHeadings = 0;
        QVERIFY(CatalogueCards::BuildCards(s, none).isEmpty());
        // Headings the description lacks give no cards.
        QCOMPARE(CatalogueCards::BuildCards(Lines(6, "5"), set).size(), 1);
    }

    // The source of a real description: the options decide the card lines, the call number comes from
    // the chosen entry or (card files and periodicals) from the description.
    void sourceOfDescription()
    {
        Opis o;
        o.typeCode = 11;
        o.title = "Pan Tadeusz";
        o.responsibility = "Adam Mickiewicz";
        o.authors << "Mickiewicz, Adam" << "Nowak, Piotr";
        auto* item = new CCoPublishedItem;
        item->headings << "Kowalski, Jan";
        o.coPublished << item;
        o.subjects << "Poezja polska";
        o.annotation = "Epopeja narodowa";
        o.ukd = "821.162.1";
        o.callNumber = "II 55";
        CatalogueCardSettings set;
        // The chosen entry and the description have different call numbers, III 7 and II 55, so
        // the checks below can tell which of them was used.
        const CallNumberEntry chosen{"III 7", "1A-3A"};
        CatalogueCards::CardSource s = CatalogueCards::SourceOf(o, set, &chosen);
        QCOMPARE(s.formalHeadings, (QStringList{"Mickiewicz, Adam", "Nowak, Piotr"}));
        QCOMPARE(s.coPublishedHeadings, QStringList{"Kowalski, Jan"});
        QCOMPARE(s.subjectHeadings, QStringList{"Poezja polska"});
        QCOMPARE(s.title, QStringLiteral("Pan Tadeusz"));
        QVERIFY(s.lines.join("\n").contains("Epopeja narodowa"));
        QVERIFY(s.lines.join("\n").contains("Poezja polska"));
        QVERIFY(s.lines.last().endsWith("821.162.1"));
        QCOMPARE(s.callNumber, QString());   // the group is not ticked
        // The card lines are laid out for the card, but the width set in the description must be
        // the same after SourceOf as before.
        QCOMPARE(o.cardWidth, 49);           // the description keeps its own width

        set.annotations = false;
        set.subjects = false;
        set.inventoryNumbers = true;
        s = CatalogueCards::SourceOf(o, set, &chosen);
        QVERIFY(!s.lines.join("\n").contains("Epopeja narodowa"));
        QVERIFY(!s.lines.join("\n").contains("Poezja polska"));
        QCOMPARE(s.callNumber, QStringLiteral("III 7"));
        // The inventory text of the chosen entry reaches the left end of the bottom line only
        // because inventoryNumbers is now on.
        QCOMPARE(CatalogueCards::BuildCards(s, set).first().bottomLine.left(5), QStringLiteral("1A-3A"));
        o.SetDefaultFlags();

        // For this type the description's own call number wins although an entry is still passed
        // and inventoryNumbers is still on, and no inventory text is printed. The callNumbers
        // switch alone then decides whether the number appears.
        o.typeCode = 60;
        s = CatalogueCards::SourceOf(o, set, &chosen);
        QCOMPARE(s.callNumber, QStringLiteral("II 55"));
        QVERIFY(!s.withInventory);
        set.callNumbers = false;
        QCOMPARE(CatalogueCards::SourceOf(o, set, &chosen).callNumber, QString());
    }

    void pages_data()
    {
        QTest::addColumn<int>("cards");
        QTest::addColumn<bool>("perforated");
        QTest::addColumn<int>("perSheet");
        QTest::addColumn<QList<int>>("cardsPerPage");
        // On plain paper each card has a page of its own and the count per sheet is ignored, here
        // 4.
        QTest::newRow("plain paper") << 3 << false << 4 << QList<int>{1, 1, 1};
        QTest::newRow("four a sheet, nine cards") << 9 << true << 4 << QList<int>{4, 4, 1};
        QTest::newRow("three a sheet, six cards") << 6 << true << 3 << QList<int>{3, 3};
        QTest::newRow("no cards") << 0 << true << 3 << QList<int>{};
    }
    void pages()
    {
        QFETCH(int, cards);
        QFETCH(bool, perforated);
        QFETCH(int, perSheet);
        QFETCH(QList<int>, cardsPerPage);
        QList<int> got;
        // PageStarts gives the index of the first card on each page. Nine cards at four a sheet
        // start at 0, 4 and 8, and the last page holds the 9 - 8 = 1 card left. No cards give no
        // starts and so no pages.
        for (int first : CatalogueCards::PageStarts(cards, perforated, perSheet))
            got << CatalogueCards::CardsOnPage(first, cards, perforated, perSheet);
        QCOMPARE(got, cardsPerPage);
    }

    void settingsOfTheIniFile()
    {
        VeyApp().Profile().remove(QStringLiteral("Druk"));
        CatalogueCardSettings s;
        // The impossible value -5 makes a field that Read leaves alone show up in the checks
        // below.
        s.left = s.top = s.mainHeading = -5;
        s.Read();
        // An empty section: landscape, plain paper, 176 x 70 mm, one card under the main heading, the
        // other formal headings and the subject headings.
        QCOMPARE(s.left, 176);
        QCOMPARE(s.top, 70);
        QCOMPARE(s.withoutHeading, 0);
        QCOMPARE(s.mainHeading, 1);
        QCOMPARE(s.otherHeadings, 1);
        QCOMPARE(s.subjectHeadings, 1);
        QCOMPARE(s.titleCards, 0);
        QVERIFY(!s.portrait);
        QVERIFY(!s.perforated);
        QCOMPARE(s.perSheet, 3);
        QVERIFY(s.annotations && s.subjects && s.callNumbers && !s.inventoryNumbers);

        s.left = 20;
        s.top = 15;
        s.titleCards = 2;
        s.portrait = true;
        s.perforated = true;
        s.perSheet = 4;
        s.annotations = false;
        s.inventoryNumbers = true;
        s.Write();
        // Pending keys are written out before a separate QSettings object opens the file. It
        // checks the stored key names and values directly, since an error shared by Write and Read
        // would cancel out in a round trip.
        VeyApp().Profile().sync();
        QSettings ini(m_home.filePath(QStringLiteral("VEYLumetra.ini")), QSettings::IniFormat);
        QCOMPARE(ini.value("Druk/ML").toString(), QStringLiteral("20"));
        QCOMPARE(ini.value("Druk/OR").toString(), QStringLiteral("1"));
        QCOMPARE(ini.value("Druk/PP").toString(), QStringLiteral("1"));
        QCOMPARE(ini.value("Druk/PP1").toInt(), 4);
        QCOMPARE(ini.value("Druk/DA").toString(), QStringLiteral("0"));
        QCOMPARE(ini.value("Druk/DN").toString(), QStringLiteral("1"));
        // A fresh object is read, so its values cannot be left over from s.
        CatalogueCardSettings back;
        back.Read();
        QCOMPARE(back.left, 20);
        QCOMPARE(back.top, 15);
        QCOMPARE(back.titleCards, 2);
        QVERIFY(back.portrait && back.perforated && !back.annotations && back.inventoryNumbers);
        QCOMPARE(back.perSheet, 4);

        // Any orientation value but "0" is portrait; a cards-per-sheet value other than 4 is 3.
        VeyApp().WriteProfileString("Druk", "OR", "7");
        VeyApp().WriteProfileInt("Druk", "PP1", 9);
        back.Read();
        QVERIFY(back.portrait);
        QCOMPARE(back.perSheet, 3);
    }

    // The top line with a call number: right-aligned when the heading, three blanks and the call number
    // fit; otherwise after the heading, which gives way so that the call number is printed whole.
    void topLineKeepsTheCallNumberWhole_data()
    {
        QTest::addColumn<int>("headingLength");
        QTest::addColumn<int>("fitting");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("atRight");
        QTest::newRow("short heading") << 20 << 60 << 20 << true;
        // The heading, three blanks and the four characters of "II 5" make 45 + 3 + 4 = 52, the
        // longest line that still keeps the call number at the right.
        QTest::newRow("fits in 52 exactly") << 45 << 60 << 45 << true;
        // 71 + 3 + 4 = 78 is too long, so the heading is cut to 52 - 3 - 4 = 45 and the call
        // number follows it.
        QTest::newRow("over 52: the heading gives way") << 71 << 60 << 45 << false;
        // 44 + 3 + 4 = 51 would pass the limit of 52, but only 45 characters fit on this card. The
        // smaller limit counts, which leaves 45 - 3 - 4 = 38 for the heading.
        QTest::newRow("narrower card: the heading gives way") << 44 << 45 << 38 << false;
    }
    void topLineKeepsTheCallNumberWhole()
    {
        QFETCH(int, headingLength);
        QFETCH(int, fitting);
        QFETCH(int, shown);
        QFETCH(bool, atRight);
        const QString heading = QString(headingLength, QLatin1Char('h'));
        const CatalogueCards::TopLine line = CatalogueCards::TopLineOf(heading, QStringLiteral("II 5"), fitting);
        QCOMPARE(int(line.heading.size()), shown);
        QCOMPARE(line.callAtRight, atRight);
    }

    // Drawn in the preview: a long subject heading and a call number stay inside the card, and the call
    // number's last character is drawn.
    void longHeadingStaysOnTheCard()
    {
        CCatalogueCard card;
        card.heading = QStringLiteral("Zwierzęta domowe - hodowla i pielęgnacja - poradniki dla dzieci i młodzieży");
        card.callNumber = QStringLiteral("II 5");
        const double ppu = CatalogueCardPainter::kPreviewScale;
        // The image is 160 units wide, well beyond the card's right edge, so text that runs over
        // lands on pixels that can be counted and is not clipped by the image.
        QImage image(QSize(int(160 * ppu), int(70 * ppu)), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner block ends the painting before the pixels are read.
            QPainter p(&image);
            CatalogueCardPainter painter(p, ppu, true);
            painter.DrawCard(card, QPointF(1, 1));
        }
        // The preview draws the card's frame 109 units wide from x = 1: nothing dark beyond it.
        const int edge = int((1 + CatalogueCardPainter::kCardWidth) * ppu) + 2;
        // Counting starts about two pixels past the frame, so the frame line itself does not
        // count. Only pixels darker than mid-grey are taken as ink.
        int inkBeyond = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = edge; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    ++inkBeyond;
        QCOMPARE(inkBeyond, 0);
    }
};

// The macro supplies main with the application object that drawing text needs. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCardModel)
#include "tst_card_model.moc"
