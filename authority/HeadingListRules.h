#pragma once
// What the heading list of a description or of a formal heading's other forms allows, without the
// widget: the items (text and item data: HOS_ID of a heading taken over or loaded, -1 typed through
// the prompt, 0 picked or typed into the name edit), the duplicate and same-group refusals, the list of
// headings taken over from the dictionary with their catalogue facts, and the turning of a typed name
// into list entries. The group of a text is looked up in HASLA_OS.

#include <QList>
#include <QString>
#include <QStringList>

class CSQLConnection;

class HeadingListRules {
public:
    struct Item {
        QString text;
        int data = 0;
    };
    enum class Refusal { None, Duplicate, SameGroup, NothingSelected, TakenOverEdit };

    explicit HeadingListRules(CSQLConnection* connection = nullptr);

    static QString Message(Refusal r);

    const QList<Item>& Items() const { return m_items; }
    const QStringList& TakenOver() const { return m_takenOver; }
    void Clear();
    // Appends without any check.
    void Append(const QString& text, int data);

    // A typed heading (the prompt): refused when an item equals it without regard to letter case or
    // belongs to its group; else appended with -1.
    Refusal AddNew(const QString& text);
    // A heading picked from the dictionary: refused when an item equals it exactly or belongs to its
    // group; else appended with 0.
    Refusal AddPicked(const QString& text);
    // A heading taken over (its id, nine type flags, catalogue use): refused when an item equals it
    // exactly or when it is the basic form of the list's own group; else appended with its id and
    // recorded in the taken-over list.
    Refusal TakeOver(const QString& text, int id, const QString& typeFlags, bool catalogued);
    // The group whose other forms the list holds (HOS_NUM_GR); 0 for a new heading.
    void SetOwnGroup(int groupId) { m_ownGroup = groupId; }
    // Whether the item at index may be edited (none selected: -1).
    Refusal CanModify(int index) const;
    // Sets the item's text unless an item (the edited one included) already equals it exactly.
    Refusal Modify(int index, const QString& text);
    // Removes the item and its taken-over entries; its index or -1.
    int Remove(int index);

    bool IsTakenOver(int id) const;
    bool HasCatalogued() const;
    QString MergedTypeFlags() const;

    // Whether two displayed texts belong to one heading group of HASLA_OS.
    bool SameGroup(const QString& a, const QString& b) const;

    // The names of a typed text: before the first ";" only; up to three separated by commas; each
    // trimmed and, when it holds a blank, inverted at its last blank ("Jan Nowak" -> "Nowak, Jan").
    static QStringList TypedNames(const QString& typed);
    static QString Inverted(const QString& name);
    // The lookup of a typed name: headings whose text begins with it, the name matched literally.
    static QString StartsWithQuery(const QString& name);
    // Whether the dictionary has a heading beginning with the name (a failed lookup counts as none).
    bool DictionaryHas(const QString& name) const;

private:
    int GroupOf(const QString& text) const;

    CSQLConnection* m_connection;
    QList<Item> m_items;
    QStringList m_takenOver;
    int m_ownGroup = 0;
};
