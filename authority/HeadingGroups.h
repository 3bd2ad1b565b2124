#pragma once
// Saving and deleting heading groups: a formal heading with its other forms (HASLA_OS) and a subject
// heading with its rejected forms and its authority record (SLOWA_KL). Every change that touches
// several rows runs in one transaction and is taken back whole on any failure. No window is touched;
// a refusal's or failure's message and icon are handed back.

#include "HeadingListRules.h"
#include "SubjectAuthorityRecord.h"

#include <QList>
#include <QString>

class CatalogTransaction;
class CSQLConnection;

class HeadingGroups {
public:
    explicit HeadingGroups(CSQLConnection* connection);

    // With the multi-user mode on, only the administrator may delete groups.
    void SetUserRights(bool multiUser, bool administrator);

    // --- formal headings ---
    enum class DeleteCheck { Allowed, OtherForm, Used, FormUsed, Failed };
    // Whether the group of a main form may be deleted; *hasOtherForms tells whether it has other forms.
    DeleteCheck CheckDelete(int groupId, int headingId, bool* hasOtherForms = nullptr);
    static QString Message(DeleteCheck c);
    // Deletes every form of the group, all or nothing; refused as CheckDelete refuses.
    bool DeleteFormalGroup(int groupId, int headingId);

    // The outcome of saving a new formal heading.
    enum class NewOutcome { Saved, Refused, AskJoin, Failed };
    // Creates the heading with the forms of the list (taken over or typed). With the basic form already
    // a main form of the dictionary and forms on the list, AskJoin is returned unless join is set, and
    // then the forms join that group. *groupId gets the group.
    NewOutcome SaveNewFormal(const QString& basicForm, const HeadingListRules& list, bool join, int* groupId = nullptr);
    // Saves a modified group: the basic form, the loaded other forms (removed, renamed), the taken-over
    // headings, the typed forms and the group's flags; author texts follow renamed forms. A form is
    // written only while it holds the text the dialog read (loadedBasicForm, loadedForms): one another
    // workstation changed meanwhile stops the save with nothing written (ChangedElsewhere). The flags
    // keep what is stored now besides what was read.
    bool SaveModifiedFormal(int groupId, const QString& loadedBasicForm, const QString& basicForm,
                            const QList<HeadingListRules::Item>& loadedForms, const HeadingListRules& list,
                            const QString& loadedFlags, bool loadedCatalogued);

    // --- subject headings ---
    struct RejectedForm {
        QString text;
        int id = -1; // SKL_ID, -1 not saved yet
    };
    // A new subject heading with its rejected forms; its SKL_ID, or -1 with a message.
    int SaveNewSubject(const SubjectAuthorityRecord& record, const QList<RejectedForm>& rejected);
    // A modified subject heading (id of its preferred form). When the row has disappeared, a new preferred
    // form is made and the rejected forms and the links move to it (*newId tells it). The heading's row is
    // written only while its written columns are as loadedVersion (SubjectVersionSql, read with the dialog;
    // empty: no check), and a rejected form only while it holds the text the dialog read: otherwise nothing
    // is written (ChangedElsewhere).
    bool SaveModifiedSubject(int id, const SubjectAuthorityRecord& record, const QList<RejectedForm>& loaded,
                             const QList<RejectedForm>& rejected, int* newId = nullptr, const QString& loadedVersion = QString());
    // The written columns of a subject heading's row as one text.
    static QString SubjectVersionSql();
    // A heading another workstation changed since the dialog read it.
    static QString ChangedElsewhere(const QString& heading);

    // Deletes a subject heading: a preferred form with all its rejected forms (refused while a
    // description uses it), or one rejected form; all or nothing.
    bool DeleteSubject(int id);

    const QString& Message() const { return m_message; }
    unsigned MessageFlags() const { return m_flags; }
    const QString& LastError() const { return m_lastError; }

private:
    // A formal heading's text as its dialog reads it.
    static const QString kFormalText;
    bool Fail(const QString& message, unsigned flags);
    // A form to be renamed or removed that no statement wrote: true when it is gone (another workstation
    // removed it: nothing to do); false when another workstation changed it (told) or it cannot be read.
    bool FormGone(const QString& table, const QString& idColumn, int id, const QString& text);
    void Reset();
    // Begins the transaction; on failure records why and returns false.
    bool Begin(CatalogTransaction& tx);
    int InsertSubject(const SubjectAuthorityRecord& record, const QList<RejectedForm>& rejected, bool newRejected,
                      const QString& katal, const QString& flags);
    bool FollowAuthorText(int formId, const QString& text);

    CSQLConnection* m_connection;
    bool m_multiUser = false;
    bool m_administrator = false;
    QString m_message;
    unsigned m_flags = 0;
    QString m_lastError;
};
