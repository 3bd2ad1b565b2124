/*
 * Turns the state of the description editor's pages into an ordered list of dictionary entries and
 * later enters that list. Plan only reads the description and the input it is given, so it can run
 * before a transaction is open; each step carries its text, separator and failure message, and Run
 * needs nothing else but the connection. The helpers between them hold the rule that decides, per
 * page, whether the page's own boxes or the cataloguing options count. Steps are run in the order
 * Plan appended them.
 */
#include "DictionaryAutoAdd.h"

#include "authority/DictionaryKinds.h"
#include "authority/DictionaryStore.h"
#include "catalog/Opis.h"
#include "db/Logger.h"
#include "db/VeyMessageBox.h"

const QString DictionaryAutoAdd::kResponsibilityFailed =
    QStringLiteral("Automatyczne dodawanie oznaczeń odpowiedzialności do słownika nie powiodło sie!");
const QString DictionaryAutoAdd::kResponsibilityFailedTitle =
    QStringLiteral("Automatyczne dodawanie oznaczeń odpowiedzialności do słownika nie powiodło się!");
const QString DictionaryAutoAdd::kPublishersFailed =
    QStringLiteral("Automatyczne dodawanie wydawców do słownika nie powiodło sie!");
const QString DictionaryAutoAdd::kPlacesFailed =
    QStringLiteral("Automatyczne dodawanie miejsc wydań do słownika nie powiodło sie!");

namespace {

const QString kResponsibilitySeparator = QStringLiteral(", ");
const QString kPublisherSeparator = QStringLiteral(" : ");
const QString kPlaceSeparator = QStringLiteral(" ; ");

// Callers pass fields unchecked, because an empty text makes no step here. Only a truly empty
// string is dropped; a text of blanks still becomes a step.
void AddStep(QList<DictionaryAddStep>& steps, int kind, const QString& text, const QString& failure)
{
    if (text.isEmpty())
        return;
    // Places are the fallback, so a new kind of dictionary needs its own branch here or its texts
    // go out with " ; ".
    const QString& separator = kind == DICT_RESPONSIBILITY ? kResponsibilitySeparator
                               : kind == DICT_PUBLISHERS   ? kPublisherSeparator
                                                           : kPlaceSeparator;
    steps.append({kind, text, separator, failure});
}

// Publisher and place of one page of the types 1 to 5: the page's own boxes when it has been shown, the
// stored values by the options when not.
void PublicationOf(QList<DictionaryAddStep>& steps, const DictionaryAddPage& page, const QString& storedPublisher,
                   const QString& storedPlace, const DictionaryAddInput& in)
{
    // A shown page settles the matter alone, even with both boxes unticked: with addPublishers on
    // and the publisher box cleared, no publisher step is made. The return keeps the options from
    // adding what the cataloguer has just declined.
    if (page.shown) {
        if (page.publisherTicked)
            AddStep(steps, DICT_PUBLISHERS, page.publisher, DictionaryAutoAdd::kPublishersFailed);
        if (page.placeTicked)
            AddStep(steps, DICT_PLACES, page.place, DictionaryAutoAdd::kPlacesFailed);
        return;
    }
    if (in.addPublishers)
        AddStep(steps, DICT_PUBLISHERS, storedPublisher, DictionaryAutoAdd::kPublishersFailed);
    if (in.addPlaces)
        AddStep(steps, DICT_PLACES, storedPlace, DictionaryAutoAdd::kPlacesFailed);
}

// Pages of card-catalogue descriptions and periodicals: only their own boxes count.
void PublicationOfShownPage(QList<DictionaryAddStep>& steps, const DictionaryAddPage& page, bool placeOnly)
{
    // There is no fallback to options or stored values here, unlike PublicationOf: a page that was
    // never opened adds nothing.
    if (!page.shown)
        return;
    if (!placeOnly && page.publisherTicked)
        AddStep(steps, DICT_PUBLISHERS, page.publisher, DictionaryAutoAdd::kPublishersFailed);
    if (page.placeTicked)
        AddStep(steps, DICT_PLACES, page.place, DictionaryAutoAdd::kPlacesFailed);
}

} // namespace

QList<DictionaryAddStep> DictionaryAutoAdd::Plan(const Opis& o, const DictionaryAddInput& in)
{
    QList<DictionaryAddStep> steps;
    const int major = in.major;
    // Major 8, the cartographic kind of DocTypeChoice, is outside this range, so the title page's
    // statement is the only thing it can add.
    const bool bookLike = major >= 1 && major <= 5;

    // Statements of responsibility.
    if (major == 7) {
        // Periodicals use their own title page, and the general title page is not looked at for
        // them. For either page an unticked or unshown one adds nothing, as addResponsibility is
        // not consulted here.
        if (!in.copiesMode && in.periodicalTitle.shown && in.periodicalTitle.responsibilityTicked)
            AddStep(steps, DICT_RESPONSIBILITY, in.periodicalTitle.responsibility, kResponsibilityFailed);
    } else if (in.title.shown && in.title.responsibilityTicked) {
        AddStep(steps, DICT_RESPONSIBILITY, in.title.responsibility, kResponsibilityFailedTitle);
    }
    // Printed music at level 1 marks its co-published items one by one; at level 2 it takes the
    // tabs branch below like the other book-like types.
    if (major == 5 && in.level == 1) {
        for (int i = 0; i < o.coPublished.size(); ++i) {
            // Marks pair with items by position, and an item beyond the end of the list counts as
            // unmarked. With marks {true}, three items and the option off, only the first item is
            // added; with the option on, all three are.
            const bool marked = i < in.coPublishedMarks.size() && in.coPublishedMarks.at(i);
            if (marked || in.addResponsibility)
                AddStep(steps, DICT_RESPONSIBILITY, o.coPublished.at(i)->responsibility, kResponsibilityFailed);
        }
    } else if (bookLike) {
        // The tabs and the stored items exclude each other, so a statement is not entered from
        // both. The option also applies when the page is shown but its box is unticked, and it
        // then reads the stored items, not the tab texts.
        if (in.coPublishedTabs.shown && in.coPublishedTabs.responsibilityTicked) {
            for (const QString& text : in.coPublishedTabs.tabResponsibilities)
                AddStep(steps, DICT_RESPONSIBILITY, text, kResponsibilityFailed);
        } else if (in.addResponsibility) {
            for (const CCoPublishedItem* item : o.coPublished)
                AddStep(steps, DICT_RESPONSIBILITY, item->responsibility, kResponsibilityFailed);
        }
    }
    if (bookLike && in.level == 2) {
        if (in.volume.shown && in.volume.responsibilityTicked)
            AddStep(steps, DICT_RESPONSIBILITY, in.volume.responsibility, kResponsibilityFailed);
        else if (in.addResponsibility)
            AddStep(steps, DICT_RESPONSIBILITY, o.volumeResponsibility, kResponsibilityFailed);
    }

    // Publishers and places, description level first.
    switch (major) {
    // Only types 1 and 2 have a second publisher and place for the volume, and these are used only
    // at level 2. Types 3 to 5 take the description-level pair whatever their level.
    case 1:
    case 2:
        PublicationOf(steps, in.publication, o.publisher, o.place, in);
        if (in.level == 2)
            PublicationOf(steps, in.volumePublication, o.publisher2, o.place2, in);
        break;
    case 3:
    case 4:
    case 5:
        PublicationOf(steps, in.publication, o.publisher, o.place, in);
        break;
    case 6:
        // Level 0 offers the place but not the publisher, levels 1 to 3 offer both, and level 4
        // offers neither.
        if (in.level >= 0 && in.level <= 3)
            PublicationOfShownPage(steps, in.publication, in.level == 0);
        break;
    case 7:
        if (!in.copiesMode)
            PublicationOfShownPage(steps, in.publication, false);
        break;
    default:
        break;
    }
    return steps;
}

int DictionaryAutoAdd::Run(const QList<DictionaryAddStep>& steps, CSQLConnection* connection, QStringList* deferred)
{
    int failed = 0;
    for (const DictionaryAddStep& step : steps) {
        // The store is bound to one dictionary kind, so each step gets its own. All share the
        // caller's connection and so take part in whatever transaction it has open.
        DictionaryStore store(step.kind, connection);
        if (store.AutoAdd(step.text, step.separator))
            continue;
        ++failed;
        if (!store.LastError().isEmpty())
            Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
                .WriteLine(QStringLiteral("[Słowniki] ") + store.LastError());
        // With deferred given, the messages are gathered in step order, one per failed step, so
        // the number appended equals the returned count. A caller inside a transaction should pass
        // it, as a message box would keep its locks waiting.
        if (deferred)
            deferred->append(step.failure);
        else
            VeyMessageBox(step.failure, Vey::MB_OK);
    }
    return failed;
}
