#pragma once
// The input masks of the validating edit: which characters each mask type lets the user type, how a
// date is reformatted while it is typed, and when a text is valid. A plain class, so that the rules can
// be checked without a screen; CVEYEdit applies them to its keystrokes and focus changes.

#include <QChar>
#include <QString>

#include <climits>

class CVEYEditMask {
public:
    // Mask types 0..16: 0 any text, 1 letters, 2 integer in the numeric range, 3 letters, digits, "-", blank
    // and "." with a capital first letter, 4 date YYYY-MM-DD formatted while typed, 5 and 6 eight digits in
    // 90000000..99999999 and 10000000..19999999, 7 digits and latin letters (2 to 6, upper-cased), 8 letters
    // and digits up to 10, 9 the same hidden, 10 a digit then letters and digits up to 12, 11 and 12 numbers
    // with two decimals (decimal and monetary decimal character), 13 e-mail address shown as a link,
    // 14 nothing typed, 15 characters given by the owner, 16 exactly 11 digits.
    static constexpr int DateType = 4;
    static constexpr int EmailType = 13;
    static constexpr int TypeCount = 17;

    // Years accepted by the date mask.
    static constexpr int MinYear = 1900;
    static constexpr int MaxYear = 2999;

    // The letters of the Polish alphabet in the order the masks list them.
    static const QString& PolishLetters();

    // What SetType changes besides the stored type: -1 leaves the text limit as it was.
    struct TypeEffects {
        int maxLength = -1;
        bool password = false;
        bool selectAllOnFocus = false;
        bool emailLink = false;
    };

    CVEYEditMask();

    static bool IsKnownType(int type) { return type >= 0 && type < TypeCount; }
    // Stores the type and its character set; returns the side effects for the control.
    TypeEffects SetType(int type, bool emptyAllowed);

    int GetType() const { return m_type; }
    bool EmptyAllowed() const { return m_emptyAllowed; }
    const QString& AllowedChars() const { return m_allowed; }
    void SetAllowedChars(const QString& chars) { m_allowed = chars; }
    void SetRange(int min, int max) { m_min = min; m_max = max; }
    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }
    void SetMinDate(const QString& d) { m_minDate = d; }
    void SetMaxDate(const QString& d) { m_maxDate = d; }
    const QString& MinDate() const { return m_minDate; }
    const QString& MaxDate() const { return m_maxDate; }
    QChar DecimalChar() const { return m_decimal; }
    QChar MonetaryDecimalChar() const { return m_monetary; }
    void SetDecimalChars(QChar decimal, QChar monetary) { m_decimal = decimal; m_monetary = monetary; }

    // A typed character (not Backspace) with the selection [selStart, selEnd) of text.
    enum class CharVerdict { Accept, Refuse, OutOfRange };
    CharVerdict CheckChar(const QString& text, int selStart, int selEnd, QChar ch, bool ctrl, bool alt) const;
    // Backspace with the selection starting at selStart.
    bool AcceptBackspace(const QString& text, int selStart, bool ctrl, bool alt) const;
    // The Delete key with the selection starting at selStart.
    bool AcceptDelete(const QString& text, int selStart) const;

    // The date mask's formatting after each change of the text. Returns true when the text or the
    // selection changed; text and selection are updated in place.
    static bool FormatDate(QString& text, int& selStart, int& selEnd, bool lastWasBackspace);
    // The words mask's capital first letter after each change.
    static bool CapitaliseFirst(QString& text);
    // What the focus loss does to the text before the check (trimming, upper case).
    QString TextOnFocusLoss(const QString& text) const;

    bool IsValid(const QString& text) const;
    bool IsValidDate(const QString& text) const;
    // The date as YYYY-MM-DD for a valid date mask text, "" otherwise.
    QString GetDate(const QString& text) const;

private:
    bool InRange(const QString& candidate) const;
    bool AcceptDateChar(const QString& text, int selStart, QChar ch) const;
    bool AcceptDecimalChar(const QString& text, int selStart, QChar ch, QChar point) const;

    int m_type = 0;
    bool m_emptyAllowed = false;
    QString m_allowed;
    QChar m_decimal;
    QChar m_monetary;
    int m_min = INT_MIN;
    int m_max = INT_MAX;
    QString m_minDate;
    QString m_maxDate;
};
