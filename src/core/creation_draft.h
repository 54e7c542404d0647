#pragma once

#include <QList>
#include <QMetaObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTextDocument>

#include <chrono>
#include <functional>
#include <memory>

namespace kavrel {

class PreferencesStore;

/// A restartable one-shot timer. The draft's timing goes through it so that tests can run a
/// clock of their own.
class DraftTimer
{
public:
    virtual ~DraftTimer() = default;
    /// Starts the delay afresh (cancelling a running one).
    virtual void restart() = 0;
    virtual void stop() = 0;
};

/// Makes a timer that calls `expired` once `delay` has passed after each restart().
using DraftTimerFactory =
    std::function<std::unique_ptr<DraftTimer>(std::chrono::milliseconds delay, std::function<void()> expired)>;

/// The timers of the event loop (QTimer).
[[nodiscard]] DraftTimerFactory eventLoopDraftTimers();

/// Keeps what the user typed into a creation screen's text fields, per user and per screen, across
/// screen changes and restarts, without a save button. Each field's text is loaded when the draft
/// is created and written 350 ms after the last change, and at once by dispose(). Without a user
/// id nothing is loaded or written. Writes go through the shared preferences store, which replaces
/// its file atomically; a failed write is logged and otherwise ignored.
class CreationDraft final
{
public:
    static constexpr std::chrono::milliseconds kSaveDelay{350};

    /// The fields by name, in the order they are loaded and released.
    using Fields = QList<QPair<QString, QTextDocument *>>;

    /// The preferences key of one field: "creation_draft:USER:SCOPE:FIELD".
    [[nodiscard]] static QString storageKey(const QString &userId, const QString &scope, const QString &field);

    /// Loads each field's stored text (the empty text when none) and starts listening. The
    /// documents must outlive the draft or be released by dispose() first; `preferences` must
    /// outlive the draft.
    CreationDraft(PreferencesStore &preferences, const QString &userId, const QString &scope, const Fields &fields,
                  const DraftTimerFactory &timers = eventLoopDraftTimers());
    /// Runs dispose() when the screen did not.
    ~CreationDraft();
    Q_DISABLE_COPY_MOVE(CreationDraft)

    /// For each field in order: stops its timer, writes its current text at once and stops
    /// listening. Only the first call does anything.
    void dispose();

private:
    struct Field
    {
        QString key;
        QPointer<QTextDocument> document;
        QMetaObject::Connection listening;
        std::unique_ptr<DraftTimer> timer;
        QString written; ///< the text last loaded or written under the key
    };

    void write(Field &field);

    PreferencesStore &m_preferences;
    QList<std::shared_ptr<Field>> m_fields;
    bool m_disposed = false;
};

} // namespace kavrel
