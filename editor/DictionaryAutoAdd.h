#pragma once
// The dictionary auto-add of the description editor's save: the statements of responsibility, publishers
// and places of publication of a description are entered into SLOWN_OZNODP, SLOWN_WYD and SLOWN_MSCWYD.
// Plan works out which texts go where from the description, the cataloguing options and what the pages
// that edit those fields show (shown or not, box ticked or not); Run enters them on one connection.
// No widget is touched: the editor collects the page states, tests fill them directly.

#include <QList>
#include <QString>
#include <QStringList>

class CSQLConnection;
class Opis;

// What one field page of the editor offers to the dictionaries.
struct DictionaryAddPage {
    bool present = false;               // the editor has this page
    bool shown = false;                 // its window exists (it has been shown in this editor)
    bool responsibilityTicked = false;  // the box of its responsibility field
    QString responsibility;             // the text of its responsibility field
    QStringList tabResponsibilities;    // co-published items page: the statement of every tab, in order
    bool publisherTicked = false;
    QString publisher;
    bool placeTicked = false;
    QString place;
    QList<bool> itemMarks;              // co-published items of printed music: each item's dictionary mark
};

struct DictionaryAddInput {
    int major = 0;
    int level = 0;
    bool copiesMode = false;
    // The first three cataloguing options: add publishers, places, statements of responsibility.
    bool addPublishers = false;
    bool addPlaces = false;
    bool addResponsibility = false;
    DictionaryAddPage periodicalTitle;    // the periodical title page
    DictionaryAddPage title;              // the title page
    DictionaryAddPage coPublishedTabs;    // the co-published items page with tabs
    DictionaryAddPage volume;             // the volume or part page
    DictionaryAddPage publication;        // the description-level page with publisher and place
    DictionaryAddPage volumePublication;  // the volume-level page with publisher and place
    // The dictionary marks of the co-published items of printed music (one per item, in order), as the
    // co-published items page of printed music offers them.
    QList<bool> coPublishedMarks;
};

struct DictionaryAddStep {
    int kind = 0;          // 1 publishers, 2 places, 3 statements of responsibility
    QString text;
    QString separator;
    QString failure;       // the message shown when the step fails
};

class DictionaryAutoAdd {
public:
    static QList<DictionaryAddStep> Plan(const Opis& opis, const DictionaryAddInput& input);
    // Enters every step's pieces that its dictionary lacks. A failed step shows its message (or, with
    // deferred given, appends it there for the caller to show later) and the run goes on; returns the
    // number of failed steps.
    static int Run(const QList<DictionaryAddStep>& steps, CSQLConnection* connection, QStringList* deferred = nullptr);

    static const QString kResponsibilityFailed;        // "... nie powiodło sie!"
    static const QString kResponsibilityFailedTitle;   // "... nie powiodło się!" (title page)
    static const QString kPublishersFailed;
    static const QString kPlacesFailed;
};
